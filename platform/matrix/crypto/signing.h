// Canonical JSON and the ed25519 signatures carried in a JSON object's "signatures" member.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "mx/base/error.h"

namespace mx::crypto {

// The object's canonical form: keys sorted by code point, no insignificant whitespace, UTF-8 left
// unescaped, integers only (within +-(2^53-1)). Fails for floats, out-of-range numbers and bad UTF-8.
Result<std::string> canonical_json(const nlohmann::json& value);

// The bytes a signature covers: the object without "signatures" and "unsigned", in canonical form.
Result<std::string> signable_text(const nlohmann::json& object);

// Produces a base64 ed25519 signature of a message.
using Ed25519Signer = std::function<std::string(std::string_view message)>;

// Adds signatures[user_id]["ed25519:" + key_name] to the object.
Status sign_json(nlohmann::json& object, const std::string& user_id, const std::string& key_name,
                 const Ed25519Signer& signer);

bool verify_ed25519(std::string_view public_key_base64, std::string_view message, std::string_view signature_base64);

// Checks signatures[user_id]["ed25519:" + key_name] against the public key; fails with the reason.
Status verify_json_signature(const nlohmann::json& object, const std::string& user_id, const std::string& key_name,
                             std::string_view public_key_base64);

}  // namespace mx::crypto

namespace mx::crypto {

// Cross-signing keys are ed25519 keys kept as their 32-byte seeds.
std::string ed25519_public_key_from_seed(const std::vector<std::uint8_t>& seed);
std::string ed25519_sign_with_seed(const std::vector<std::uint8_t>& seed, std::string_view message);
// Adds the signature of the cross-signing key with this seed, named by its public key; fails as
// sign_json does (an object with no canonical form), leaving the object unsigned.
Status sign_json_with_seed(nlohmann::json& object, const std::string& user_id, const std::vector<std::uint8_t>& seed);

}  // namespace mx::crypto
