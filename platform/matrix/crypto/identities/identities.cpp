/*
 * Turns published key JSON into Device and CrossSigningKey values, refusing keys that name another
 * owner or lack a required signature. Each parser works on its arguments alone and reports a
 * refusal as a failed Result with its reason. Cross-signing keys have an order: the master key
 * comes first, since its public key checks the other two.
 */
#include "mx/crypto/identities/identities.h"

#include "mx/crypto/signing.h"
#include "mx/base/json_read.h"

namespace mx::crypto {

Result<Device> device_from_keys(const nlohmann::json& keys, const std::string& user_id, const std::string& device_id) {
  if (!keys.is_object()) return fail("device keys are not an object");
  if (json_string(keys, "user_id") != user_id || json_string(keys, "device_id") != device_id)
    return fail("device keys of " + user_id + " " + device_id + " name another user or device");
  const nlohmann::json* k = json_object(keys, "keys");
  if (!k) return fail("device keys carry no keys");
  // Key ids end in the device id: for device ABC only curve25519:ABC and ed25519:ABC are read.
  auto curve = json_optional_string(*k, "curve25519:" + device_id);
  auto ed = json_optional_string(*k, "ed25519:" + device_id);
  if (!curve || !ed) return fail("device keys of " + device_id + " lack a curve25519 or ed25519 key");
  // The verifying key comes from the same object, so this proves possession of the ed25519 key,
  // not whose device it is; local_trust stays Unset.
  if (auto s = verify_json_signature(keys, user_id, device_id, *ed); !s)
    return std::unexpected(s.error().context("device keys of " + user_id + " " + device_id + " are not self-signed"));
  Device d;
  d.user_id = user_id;
  d.device_id = device_id;
  d.curve25519 = *curve;
  d.ed25519 = *ed;
  // Matrix signatures leave out the unsigned part, so this name is for display and proves nothing.
  d.display_name = json_optional_string(json_object_or_empty(keys, "unsigned"), "device_display_name");
  d.keys = keys;
  return d;
}

bool signed_by(const nlohmann::json& signed_json, const std::string& signer_user_id,
               const std::string& signer_public_key) {
  // A cross-signing key's id is its own public key, hence the same argument twice.
  return static_cast<bool>(verify_json_signature(signed_json, signer_user_id, signer_public_key, signer_public_key));
}

Result<CrossSigningKey> cross_signing_key_from_json(const nlohmann::json& key, const std::string& user_id,
                                                    const std::string& usage, const std::string& master_public_key) {
  if (json_string(key, "user_id") != user_id) return fail(usage + " key names another user");
  const nlohmann::json* usages = json_array(key, "usage");
  if (!usages || std::find(usages->begin(), usages->end(), usage) == usages->end())
    return fail(usage + " key has the wrong usage");
  const nlohmann::json* keys = json_object(key, "keys");
  // The size test also guards both begin() calls: an absent or empty keys object becomes nullopt
  // and is refused below.
  auto public_key = keys && keys->size() == 1 ? json_as_string(*keys->begin()) : std::nullopt;
  if (!public_key) return fail(usage + " key must hold exactly one key");
  CrossSigningKey out;
  out.public_key = std::string(*public_key);
  if (keys->begin().key() != "ed25519:" + out.public_key) return fail(usage + " key id does not match the key");
  // A master key passes without a signature check, so success says nothing about trust in it.
  if (usage != "master" && !signed_by(key, user_id, master_public_key))
    return fail(usage + " key of " + user_id + " is not signed by the master key");
  out.json = key;
  return out;
}

}  // namespace mx::crypto
