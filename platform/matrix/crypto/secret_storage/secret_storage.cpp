/*
 * Turns a storage key into writable text and back, and seals named secrets under it with AES-CTR
 * and an HMAC. Encrypting, decrypting and checking a key all start from derive, which gives a
 * cipher key and a MAC key for one name. A new storage key gets a description holding an IV and a
 * check MAC, and check_secret_storage_key repeats that computation to test a candidate key.
 * Nothing is kept between calls, and the derived keys are wiped once they have been used.
 */
#include "mx/crypto/secret_storage/secret_storage.h"

#include <cctype>
#include <limits>

#include "mx/base/json_read.h"

namespace mx::crypto {
namespace {

struct SecretKeys {
  Bytes aes;
  Bytes mac;
};

// The name is the HKDF info, so a secret sealed under one name fails its MAC when read under
// another. Of the 64 bytes, 0 to 31 become the cipher key and 32 to 63 the MAC key.
SecretKeys derive(const Bytes& key, std::string_view name) {
  Bytes both = hkdf_sha256(key, Bytes(32, 0), name, 64);
  SecretKeys k{Bytes(both.begin(), both.begin() + 32), Bytes(both.begin() + 32, both.end())};
  wipe(both);
  return k;
}

}  // namespace

std::string encode_recovery_key(const Bytes& key) {
  Bytes raw;
  // 35 is two prefix bytes, 32 key bytes and one parity byte. The key's length is not checked
  // here, and decode_recovery_key refuses the text of a key with another length.
  raw.reserve(35);
  raw.push_back(0x8B);
  raw.push_back(0x01);
  for (auto b : key) raw.push_back(b);
  // The parity byte is the XOR of the bytes before it, so the XOR over all 35 bytes is zero, which
  // is what decoding tests.
  std::uint8_t parity = 0;
  for (auto b : raw) parity ^= b;
  raw.push_back(parity);
  std::string plain = base58_encode(raw);
  wipe(raw);
  std::string out;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // A space goes in before characters 4, 8, 12 and so on, so nine characters come out as 4 + 4 +
    // 1 with no space at either end.
    if (i > 0 && i % 4 == 0) out += ' ';
    out += plain[i];
  }
  wipe(plain);
  return out;
}

Result<Bytes> decode_recovery_key(std::string_view text) {
  std::string compact;
  // The cast matters: std::isspace is undefined for a negative char, which a non-ASCII byte can
  // be.
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  auto raw = base58_decode(compact);
  wipe(compact);
  if (!raw) return fail("the recovery key contains characters that are not part of a recovery key");
  // The size is tested first, so the two index reads stay in range.
  if (raw->size() != 35 || (*raw)[0] != 0x8B || (*raw)[1] != 0x01) return fail("this is not a recovery key");
  std::uint8_t parity = 0;
  for (auto b : *raw) parity ^= b;
  if (parity != 0) return fail("the recovery key has a typing error (parity check failed)");
  Bytes key(raw->begin() + 2, raw->begin() + 34);
  wipe(*raw);
  return key;
}

nlohmann::json encrypt_secret(const Bytes& key, std::string_view name, std::string_view secret) {
  SecretKeys k = derive(key, name);
  Bytes iv = random_bytes(16);
  iv[8] &= 0x7f;  // keeps the counter from wrapping, as other implementations do
  Bytes ciphertext = aes256_ctr(k.aes, iv, to_bytes(secret));
  Bytes mac = hmac_sha256(k.mac, ciphertext);
  wipe(k.aes);
  wipe(k.mac);
  return {{"iv", base64_encode(iv)}, {"ciphertext", base64_encode(ciphertext)}, {"mac", base64_encode(mac)}};
}

Result<std::string> decrypt_secret(const Bytes& key, std::string_view name, const nlohmann::json& encrypted) {
  auto iv_text = json_string_view(encrypted, "iv");
  auto ciphertext_text = json_string_view(encrypted, "ciphertext");
  auto mac_text = json_string_view(encrypted, "mac");
  if (!iv_text || !ciphertext_text || !mac_text) return fail("encrypted secret is malformed");
  auto iv = base64_decode(*iv_text);
  auto ciphertext = base64_decode(*ciphertext_text);
  auto mac = base64_decode(*mac_text);
  if (!iv || iv->size() != 16 || !ciphertext || !mac) return fail("encrypted secret is malformed");
  SecretKeys k = derive(key, name);
  // The MAC is tested before anything is decrypted, and the answer is kept in a flag so that a
  // mismatch also passes through the wipes below.
  bool ok = constant_time_equal(hmac_sha256(k.mac, *ciphertext), *mac);
  std::string out;
  if (ok) out = to_string(aes256_ctr(k.aes, *iv, *ciphertext));
  wipe(k.aes);
  wipe(k.mac);
  if (!ok) return fail("the secret storage key does not decrypt this secret (bad MAC)");
  return out;
}

SecretStorageKey create_secret_storage_key(const std::optional<std::string>& passphrase, int iterations) {
  SecretStorageKey out;
  out.key_id = base64_encode(random_bytes(24));
  out.description = {{"algorithm", kSecretStorageAlgorithm}};
  if (passphrase) {
    std::string salt = base64_encode(random_bytes(24));
    // PBKDF2 gets the salt's base64 text, not the 24 bytes behind it. key_from_passphrase does the
    // same with the stored text, and the two must stay alike or a passphrase no longer gives its
    // key.
    out.key = pbkdf2_sha512(*passphrase, to_bytes(salt), iterations, 32);
    out.description["passphrase"] = {{"algorithm", "m.pbkdf2"}, {"salt", salt}, {"iterations", iterations},
                                     {"bits", 256}};
  } else {
    out.key = random_bytes(32);
  }
  // Only the IV and MAC are kept. The plaintext is fixed, so the check can rebuild the ciphertext
  // itself.
  auto check = encrypt_secret(out.key, "", std::string(32, '\0'));
  out.description["iv"] = check["iv"];
  out.description["mac"] = check["mac"];
  return out;
}

Result<Bytes> key_from_passphrase(std::string_view passphrase, const nlohmann::json& description) {
  const nlohmann::json& p = json_object_or_empty(description, "passphrase");
  auto salt = json_string_view(p, "salt");
  auto iterations = json_int(p, "iterations");
  if (json_string(p, "algorithm") != "m.pbkdf2" || !salt || !iterations)
    return fail("this secret storage key has no passphrase");
  // Bits and iterations come from account data: anything outside an int is refused, not cut down.
  std::int64_t bits = json_int_or(p, "bits", 256);
  // The key length must be a positive whole number of bytes: 256 bits gives 32 bytes, while 260 is
  // refused.
  if (bits <= 0 || bits > std::numeric_limits<int>::max() || bits % 8 != 0 || *iterations <= 0 ||
      *iterations > std::numeric_limits<int>::max())
    return fail("invalid passphrase parameters");
  return pbkdf2_sha512(passphrase, to_bytes(*salt), static_cast<int>(*iterations), static_cast<std::size_t>(bits / 8));
}

// False does not always mean a wrong key: another algorithm, a missing field or bad base64 gives
// the same answer.
bool check_secret_storage_key(const Bytes& key, const nlohmann::json& description) {
  if (json_string(description, "algorithm") != kSecretStorageAlgorithm) return false;
  auto iv_text = json_string_view(description, "iv");
  auto mac_text = json_string_view(description, "mac");
  if (!iv_text || !mac_text) return false;
  auto iv = base64_decode(*iv_text);
  auto mac = base64_decode(*mac_text);
  if (!iv || iv->size() != 16 || !mac) return false;
  SecretKeys k = derive(key, "");
  bool ok = constant_time_equal(hmac_sha256(k.mac, aes256_ctr(k.aes, *iv, Bytes(32, 0))), *mac);
  wipe(k.aes);
  wipe(k.mac);
  return ok;
}

}  // namespace mx::crypto
