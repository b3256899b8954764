/*
 * Encrypts a file under a fresh random key and builds the JSON description a receiver needs to
 * decrypt it, then does the reverse from such a description. The two functions share no state:
 * apart from the ciphertext, everything decryption needs is in the description, so whoever holds
 * both can read the file.
 */
#include "mx/crypto/attachments.h"

#include "mx/base/json_read.h"

namespace mx::crypto {

EncryptedAttachment encrypt_attachment(const Bytes& plaintext) {
  Bytes key = random_bytes(32);
  Bytes iv = random_bytes(8);
  // Counter mode adds one per 16-byte block, so a 40-byte file uses counters 0, 1 and 2 behind the
  // same 8 random bytes.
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
  if (json_string(file, "v") != "v2") return fail("unsupported encrypted file version");
  const auto& key = json_object_or_empty(file, "key");
  auto key_text = json_string_view(key, "k");
  if (json_string(key, "alg") != "A256CTR" || json_string(key, "kty") != "oct" || !key_text)
    return fail("unsupported encrypted file key");
  const nlohmann::json* ops = json_array(key, "key_ops");
  if (!ops || std::find(ops->begin(), ops->end(), "decrypt") == ops->end())
    return fail("encrypted file key may not decrypt");
  auto k = base64_decode(*key_text);
  auto iv = base64_decode(json_string(file, "iv"));
  if (!k || k->size() != 32) return fail("encrypted file key is not 32 bytes");
  if (!iv || iv->size() != 16) return fail("encrypted file iv is not 16 bytes");
  auto hash = json_string_view(json_object_or_empty(file, "hashes"), "sha256");
  if (!hash) return fail("encrypted file has no SHA-256 hash");
  auto expected = base64_decode(*hash);
  // The hash covers the ciphertext, so altered data is refused before the key is used; a hash that
  // does not decode fails here too.
  if (!expected || !constant_time_equal(*expected, sha256(ciphertext)))
    return fail("encrypted file does not match its hash");
  Bytes plain = aes256_ctr(*k, *iv, ciphertext);
  wipe(*k);
  return plain;
}

}  // namespace mx::crypto
