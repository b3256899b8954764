#include "matrix/crypto/identities/identities.h"

#include "matrix/crypto/signing.h"

namespace mx::crypto {

Result<Device> device_from_keys(const nlohmann::json& keys, const std::string& user_id, const std::string& device_id) {
  if (!keys.is_object()) return fail("device keys are not an object");
  if (keys.value("user_id", "") != user_id || keys.value("device_id", "") != device_id)
    return fail("device keys of " + user_id + " " + device_id + " name another user or device");
  const auto& k = keys.value("keys", nlohmann::json::object());
  if (!k.is_object()) return fail("device keys carry no keys");
  auto curve = k.find("curve25519:" + device_id);
  auto ed = k.find("ed25519:" + device_id);
  if (curve == k.end() || ed == k.end() || !curve->is_string() || !ed->is_string())
    return fail("device keys of " + device_id + " lack a curve25519 or ed25519 key");
  if (auto s = verify_json_signature(keys, user_id, device_id, ed->get<std::string>()); !s)
    return std::unexpected(s.error().context("device keys of " + user_id + " " + device_id + " are not self-signed"));
  Device d;
  d.user_id = user_id;
  d.device_id = device_id;
  d.curve25519 = curve->get<std::string>();
  d.ed25519 = ed->get<std::string>();
  if (keys.contains("unsigned") && keys["unsigned"].is_object()) {
    auto name = keys["unsigned"].find("device_display_name");
    if (name != keys["unsigned"].end() && name->is_string()) d.display_name = name->get<std::string>();
  }
  d.keys = keys;
  return d;
}

bool signed_by(const nlohmann::json& signed_json, const std::string& signer_user_id,
               const std::string& signer_public_key) {
  return static_cast<bool>(verify_json_signature(signed_json, signer_user_id, signer_public_key, signer_public_key));
}

Result<CrossSigningKey> cross_signing_key_from_json(const nlohmann::json& key, const std::string& user_id,
                                                    const std::string& usage, const std::string& master_public_key) {
  if (!key.is_object() || key.value("user_id", "") != user_id) return fail(usage + " key names another user");
  auto usages = key.value("usage", nlohmann::json::array());
  if (!usages.is_array() || std::find(usages.begin(), usages.end(), usage) == usages.end())
    return fail(usage + " key has the wrong usage");
  auto keys = key.value("keys", nlohmann::json::object());
  if (!keys.is_object() || keys.size() != 1 || !keys.begin().value().is_string())
    return fail(usage + " key must hold exactly one key");
  CrossSigningKey out;
  out.public_key = keys.begin().value().get<std::string>();
  if (keys.begin().key() != "ed25519:" + out.public_key) return fail(usage + " key id does not match the key");
  if (usage != "master" && !signed_by(key, user_id, master_public_key))
    return fail(usage + " key of " + user_id + " is not signed by the master key");
  out.json = key;
  return out;
}

}  // namespace mx::crypto
