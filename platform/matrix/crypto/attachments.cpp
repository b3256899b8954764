#include "matrix/crypto/attachments.h"

namespace mx::crypto {

EncryptedAttachment encrypt_attachment(const Bytes& plaintext) {
  Bytes key = random_bytes(32);
  Bytes iv = random_bytes(8);
  iv.resize(16, 0);  // the lower 64 bits are the block counter and start at zero
  EncryptedAttachment out;
  out.ciphertext = aes256_ctr(key, iv, plaintext);
  out.file = {
      {"v", "v2"},
      {"key", {{"kty", "oct"}, {"key_ops", {"encrypt", "decrypt"}}, {"alg", "A256CTR"}, {"k", base64url_encode(key)},
               {"ext", true}}},
      {"iv", base64_encode(iv)},
      {"hashes", {{"sha256", base64_encode(sha256(out.ciphertext))}}},
  };
  wipe(key);
  return out;
}

Result<Bytes> decrypt_attachment(const Bytes& ciphertext, const nlohmann::json& file) {
  if (!file.is_object() || file.value("v", "") != "v2") return fail("unsupported encrypted file version");
  const auto& key = file.value("key", nlohmann::json::object());
  if (!key.is_object() || key.value("alg", "") != "A256CTR" || key.value("kty", "") != "oct" ||
      !key.value("k", nlohmann::json()).is_string())
    return fail("unsupported encrypted file key");
  auto ops = key.value("key_ops", nlohmann::json::array());
  if (!ops.is_array() || std::find(ops.begin(), ops.end(), "decrypt") == ops.end())
    return fail("encrypted file key may not decrypt");
  auto k = base64_decode(key["k"].get<std::string>());
  auto iv = base64_decode(file.value("iv", ""));
  if (!k || k->size() != 32) return fail("encrypted file key is not 32 bytes");
  if (!iv || iv->size() != 16) return fail("encrypted file iv is not 16 bytes");
  auto hashes = file.value("hashes", nlohmann::json::object());
  if (!hashes.is_object() || !hashes.value("sha256", nlohmann::json()).is_string())
    return fail("encrypted file has no SHA-256 hash");
  auto expected = base64_decode(hashes["sha256"].get<std::string>());
  if (!expected || !constant_time_equal(*expected, sha256(ciphertext)))
    return fail("encrypted file does not match its hash");
  Bytes plain = aes256_ctr(*k, *iv, ciphertext);
  wipe(*k);
  return plain;
}

}  // namespace mx::crypto
