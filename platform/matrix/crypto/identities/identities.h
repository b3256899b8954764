// Devices and cross-signing identities of users, as published on the homeserver and checked here.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "mx/base/error.h"

namespace mx::crypto {

// What this device's user decided about another device.
enum class LocalTrust { Unset, Verified, Blocked };

struct Device {
  std::string user_id;
  std::string device_id;
  std::string curve25519;
  std::string ed25519;
  std::optional<std::string> display_name;
  nlohmann::json keys;  // the signed device keys as published
  LocalTrust local_trust = LocalTrust::Unset;
};

// Parses device keys from a key query. They must name the user and device they are filed under, carry
// both keys and be signed by their own ed25519 key.
Result<Device> device_from_keys(const nlohmann::json& keys, const std::string& user_id, const std::string& device_id);

struct CrossSigningKey {
  std::string public_key;  // ed25519, base64
  nlohmann::json json;     // as published
};

// A user's cross-signing keys. The self-signing and user-signing keys are kept only when the master
// key signed them.
struct UserIdentity {
  std::string user_id;
  CrossSigningKey master;
  std::optional<CrossSigningKey> self_signing;
  std::optional<CrossSigningKey> user_signing;
};

// Parses one published cross-signing key of `usage` ("master", "self_signing", "user_signing"); keys
// other than the master key must carry a valid signature of `master_public_key`.
Result<CrossSigningKey> cross_signing_key_from_json(const nlohmann::json& key, const std::string& user_id,
                                                    const std::string& usage,
                                                    const std::string& master_public_key = {});

// Whether `signed_json` carries a valid signature by `signer_user_id`'s key `signer_public_key`.
bool signed_by(const nlohmann::json& signed_json, const std::string& signer_user_id,
               const std::string& signer_public_key);

}  // namespace mx::crypto
