// Server-side key backup ("m.megolm_backup.v1.curve25519-aes-sha2"): room keys encrypted to the
// backup's curve25519 public key, readable only with its private key.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "mx/base/error.h"
#include "mx/primitives/primitives.h"

namespace mx::crypto {

inline constexpr const char* kBackupAlgorithm = "m.megolm_backup.v1.curve25519-aes-sha2";

struct BackupKey {
  Bytes private_key;  // 32 bytes
  std::string public_key;
};

BackupKey create_backup_key();
Result<BackupKey> backup_key_from_private(const Bytes& private_key);

// {ciphertext, mac, ephemeral} of one room key's session data.
Result<nlohmann::json> encrypt_for_backup(const std::string& public_key, const nlohmann::json& session_data);
Result<nlohmann::json> decrypt_from_backup(const Bytes& private_key, const nlohmann::json& encrypted);

}  // namespace mx::crypto
