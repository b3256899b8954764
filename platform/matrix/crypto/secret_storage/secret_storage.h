// Secret storage ("m.secret_storage.v1.aes-hmac-sha2"): secrets kept encrypted in account data under a
// storage key that the user holds as a recovery key or derives from a passphrase.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "mx/base/error.h"
#include "mx/primitives/primitives.h"

namespace mx::crypto {

inline constexpr const char* kSecretStorageAlgorithm = "m.secret_storage.v1.aes-hmac-sha2";

// The 32-byte key as the user writes it down: base58 of 0x8B 0x01, the key and a parity byte, in groups
// of four characters.
std::string encode_recovery_key(const Bytes& key);
// Accepts the groups with any white space; checks prefix, length and parity.
Result<Bytes> decode_recovery_key(std::string_view text);

// {iv, ciphertext, mac} of one secret under a storage key; `name` is the secret's account-data type.
nlohmann::json encrypt_secret(const Bytes& key, std::string_view name, std::string_view secret);
Result<std::string> decrypt_secret(const Bytes& key, std::string_view name, const nlohmann::json& encrypted);

struct SecretStorageKey {
  std::string key_id;
  Bytes key;
  nlohmann::json description;  // the content of "m.secret_storage.key." + key_id
};

// A new random storage key; with a passphrase, the key is derived from it (PBKDF2-SHA512) and the
// description carries the salt and iteration count.
SecretStorageKey create_secret_storage_key(const std::optional<std::string>& passphrase, int iterations = 500000);
// Derives the key a passphrase gives under a key description.
Result<Bytes> key_from_passphrase(std::string_view passphrase, const nlohmann::json& description);
// Whether `key` is the key the description was made with (its check MAC over 32 zero bytes).
bool check_secret_storage_key(const Bytes& key, const nlohmann::json& description);

}  // namespace mx::crypto
