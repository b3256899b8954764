// Cross-signing, key backup, secret storage and secret sharing.
#include <spdlog/spdlog.h>

#include "mx/crypto/machine_state.h"
#include "mx/base/ids.h"
#include "mx/crypto/secret_storage/secret_storage.h"
#include "mx/crypto/signing.h"

namespace mx::crypto {

using nlohmann::json;

namespace {

// Named apart from the map because handle_secret_send compares with it to decide whether to sign
// this device.
constexpr const char* kSelfSigningSecret = "m.cross_signing.self_signing";
// Maps a usage, the key under which cross_signing_private holds a seed, to the secret's name,
// which serves both as its account data type and as the name in secret requests. The map iterates
// in key order, so master is handled before self_signing and user_signing.
const std::map<std::string, std::string> kCrossSigningSecrets = {{"master", "m.cross_signing.master"},
                                                                 {"self_signing", kSelfSigningSecret},
                                                                 {"user_signing", "m.cross_signing.user_signing"}};
constexpr const char* kBackupSecret = "m.megolm_backup.v1";

// For user U, usage master and public key K this gives {"user_id": U, "usage": ["master"], "keys":
// {"ed25519:K": K}}. The key's identifier is the public key itself, and no signature is present
// yet.
json cross_signing_key_json(const std::string& user_id, const std::string& usage, const std::string& public_key) {
  return {{"user_id", user_id}, {"usage", {usage}}, {"keys", {{"ed25519:" + public_key, public_key}}}};
}

}  // namespace

// Reports which private keys this device holds. Keys still waiting in pending_cross_signing do not
// count.
CrossSigningStatus OlmMachine::cross_signing_status() const {
  const auto& p = s_->cross_signing_private;
  return {p.count("master") > 0, p.count("self_signing") > 0, p.count("user_signing") > 0};
}

// Returns two requests in the order they must be sent: first the public cross-signing keys, then
// this device's keys signed with the new self-signing key. The private keys stay in
// pending_cross_signing and are not moved to cross_signing_private here.
Result<std::vector<OutgoingRequest>> OlmMachine::bootstrap_cross_signing(const std::optional<json>& auth) {
  auto& s = *s_;
  // Keys are generated only when none are pending. A second call, for example one that now carries
  // auth, sends the same keys again instead of replacing the ones the first call offered.
  if (s.pending_cross_signing.empty()) {
    for (const char* usage : {"master", "self_signing", "user_signing"}) s.pending_cross_signing[usage] = random_bytes(32);
    const Bytes& master = s.pending_cross_signing["master"];
    json master_key = cross_signing_key_json(s.user_id, "master", ed25519_public_key_from_seed(master));
    // The chain starts here: the device key signs the master key, and the master key then signs
    // the other two. Each later signature is attempted only if the earlier ones succeeded, so
    // signed_keys keeps the first error.
    Status signed_keys = sign_json(master_key, s.user_id, s.device_id, [&](std::string_view m) { return s.account->sign(m); });
    json self_key = cross_signing_key_json(s.user_id, "self_signing",
                                           ed25519_public_key_from_seed(s.pending_cross_signing["self_signing"]));
    if (signed_keys) signed_keys = sign_json_with_seed(self_key, s.user_id, master);
    json user_key = cross_signing_key_json(s.user_id, "user_signing",
                                           ed25519_public_key_from_seed(s.pending_cross_signing["user_signing"]));
    if (signed_keys) signed_keys = sign_json_with_seed(user_key, s.user_id, master);
    if (!signed_keys) {
      // Without this a later call would find pending keys, skip generation and send public parts
      // that were never filled in.
      s.pending_cross_signing.clear();
      return std::unexpected(signed_keys.error().context("could not sign the new cross-signing keys"));
    }
    s.pending_cross_signing_public = {
        {"master_key", master_key}, {"self_signing_key", self_key}, {"user_signing_key", user_key}};
  }
  // A copy, so that auth goes into this one request and is not kept with the pending public keys.
  json body = s.pending_cross_signing_public;
  if (auth) body["auth"] = *auth;
  std::vector<OutgoingRequest> out;
  out.push_back(s.track(s.make_request(RequestKind::SigningKeysUpload, "POST",
                                       "/_matrix/client/v3/keys/device_signing/upload", body)));
  // This device, signed by the new self-signing key.
  auto own_keys = s.signed_device_keys();
  if (!own_keys) return std::unexpected(own_keys.error().context("could not sign this device's keys"));
  json device_keys = std::move(*own_keys);
  // Both signatures below are made afresh over the same keys, so the ones that came with
  // signed_device_keys are dropped first.
  device_keys.erase("signatures");
  Status signed_device = sign_json(device_keys, s.user_id, s.device_id, [&](std::string_view m) { return s.account->sign(m); });
  if (signed_device) signed_device = sign_json_with_seed(device_keys, s.user_id, s.pending_cross_signing["self_signing"]);
  if (!signed_device) return std::unexpected(signed_device.error().context("could not cross-sign this device"));
  out.push_back(s.track(s.make_request(RequestKind::SignatureUpload, "POST", "/_matrix/client/v3/keys/signatures/upload",
                                       {{s.user_id, {{s.device_id, device_keys}}}})));
  return out;
}

// Signs the user's master key with our user-signing key, records it as verified and saves the
// identity. The request is returned untracked, so the caller has to track or queue it, as
// verify_user does.
Result<OutgoingRequest> OlmMachine::State::sign_user_master_key(IdentityRecord& identity) {
  auto priv = cross_signing_private.find("user_signing");
  if (priv == cross_signing_private.end()) return fail("this device does not hold the user-signing key");
  const std::string& owner = identity.identity.user_id;
  // Two copies are used: master is stripped and signed, while with_sig keeps the signatures
  // already there and receives ours. Signing the stripped copy leaves exactly one signer to pick
  // out afterwards.
  json master = identity.identity.master.json;
  master.erase("signatures");
  json with_sig = identity.identity.master.json;
  // Indexing creates a null member when signatures is missing, so this also covers a master key
  // that nobody has signed.
  if (!with_sig["signatures"].is_object()) with_sig["signatures"] = json::object();
  if (auto signed_master = sign_json_with_seed(master, user_id, priv->second); !signed_master)
    return std::unexpected(signed_master.error().context("could not sign " + owner + "'s master key"));
  with_sig["signatures"][user_id] = master["signatures"][user_id];
  identity.identity.master.json = with_sig;
  // Verification is tied to this exact public key, not to the user: if the user later publishes
  // another master key, the stored value no longer equals it.
  identity.verified_master = identity.identity.master.public_key;
  if (auto st = save_identity(identity); !st) return std::unexpected(st.error());
  return make_request(RequestKind::SignatureUpload, "POST", "/_matrix/client/v3/keys/signatures/upload",
                      {{owner, {{identity.identity.master.public_key, with_sig}}}});
}

Result<OutgoingRequest> OlmMachine::verify_user(const std::string& user_id) {
  auto& s = *s_;
  // Checked before the lookup, so a device without the key reports that reason even for a user it
  // does not know.
  if (!s.cross_signing_private.count("user_signing")) return fail("this device does not hold the user-signing key");
  auto it = s.identities.find(user_id);
  if (it == s.identities.end()) return fail(user_id + " has no cross-signing identity");
  auto upload = s.sign_user_master_key(it->second);
  if (!upload) return std::unexpected(upload.error());
  return s.track(std::move(*upload));
}

// ---- Key backup ----

Result<OutgoingRequest> OlmMachine::create_backup_version() {
  // The new key goes into pending_backup_key, and backup_key and backup_version are left alone, so
  // creating a version does not disturb a backup already in use. Only the public half enters the
  // request.
  auto& s = *s_;
  s.pending_backup_key = create_backup_key();
  json auth_data = {{"public_key", s.pending_backup_key->public_key}};
  if (auto st = sign_json(auth_data, s.user_id, s.device_id, [&](std::string_view m) { return s.account->sign(m); }); !st)
    return std::unexpected(st.error().context("could not sign the new backup"));
  // The master signature is optional: a device without the master key still creates a backup,
  // vouched for by its device signature alone. verify_backup accepts either kind.
  if (auto m = s.cross_signing_private.find("master"); m != s.cross_signing_private.end()) {
    json copy = auth_data;
    // The master key signs the same content as the device did, without the device's signature. The
    // result is then merged key by key, since assigning the whole signatures object would drop the
    // device's entry.
    copy.erase("signatures");
    if (auto st = sign_json_with_seed(copy, s.user_id, m->second); !st)
      return std::unexpected(st.error().context("could not sign the new backup"));
    for (auto& [k, v] : copy["signatures"][s.user_id].items()) auth_data["signatures"][s.user_id][k] = v;
  }
  return s.track(s.make_request(RequestKind::BackupCreate, "POST", "/_matrix/client/v3/room_keys/version",
                                {{"algorithm", kBackupAlgorithm}, {"auth_data", auth_data}}));
}

// Looks only at signatures made in this user's name and returns at the first one that verifies
// with a key this device has reason to trust. A signature that fails any test is passed over, so
// one bad entry does not spoil a good one beside it.
BackupTrust OlmMachine::verify_backup(const json& info) const {
  auto& s = *s_;
  if (json_string(info, "algorithm") != kBackupAlgorithm) return {false, "unsupported backup algorithm"};
  const json& auth = json_object_or_empty(info, "auth_data");
  const json& sigs = json_object_or_empty(json_object_or_empty(auth, "signatures"), s.user_id);
  for (auto it = sigs.begin(); it != sigs.end(); ++it) {
    // The prefix is 8 characters long, so "ed25519:ABC" yields "ABC". Names of other algorithms
    // yield an empty string and are skipped.
    std::string key_name = it.key().rfind("ed25519:", 0) == 0 ? it.key().substr(8) : "";
    if (key_name.empty()) continue;
    auto own = s.identities.find(s.user_id);
    // A master key is named by its own public key, hence key_name is passed both as name and as
    // key. Matching the published master key is not enough; our own identity must be trusted as
    // well.
    if (own != s.identities.end() && key_name == own->second.identity.master.public_key && s.own_identity_trusted() &&
        verify_json_signature(auth, s.user_id, key_name, key_name))
      return {true, "signed by this user's verified master key"};
    // Here key_name is read as a device ID, and the signature is checked with the ed25519 key
    // stored for that device, not with anything taken from the backup info.
    if (const Device* d = s.find_device(s.user_id, key_name); d && s.device_verified(*d) &&
                                                              verify_json_signature(auth, s.user_id, key_name, d->ed25519))
      return {true, "signed by verified device " + key_name};
    // This device is checked against its own account key, so it needs no entry in the device list
    // and no verified mark.
    if (key_name == s.device_id &&
        verify_json_signature(auth, s.user_id, key_name, s.account->identity_keys().ed25519))
      return {true, "signed by this device"};
  }
  return {false, "no trusted signature on the backup"};
}

// Key, matching public key and version are all settled before any state changes, so a refusal
// leaves a backup already in use as it was.
Status OlmMachine::enable_backup(const json& info, const Bytes& private_key) {
  // An empty key means the one this device already holds (from recovery or a secret share).
  std::optional<BackupKey> key;
  if (private_key.empty() && s_->backup_key)
    key = *s_->backup_key;
  else if (auto k = backup_key_from_private(private_key))
    key = *k;
  if (!key) return fail("no valid backup key");
  // Binds the key to this backup. Without the comparison, sessions would be encrypted for a key
  // that the backup's other users cannot open.
  if (json_string(json_object_or_empty(info, "auth_data"), "public_key") != key->public_key)
    return fail("the backup key does not belong to this backup");
  auto version = json_optional_string(info, "version");
  if (!version) return fail("the backup has no version");
  s_->backup_key = *key;
  // Sessions not yet marked with this version wait for upload; those that are stay marked, so a
  // reconnect to the same backup sends only what it lacks.
  s_->backup_version = std::move(version);
  return s_->save_backup();
}

// Both parts are needed because they can arrive separately: store_secret sets only the key, and
// enable_backup adds the version.
bool OlmMachine::backups_enabled() const { return s_->backup_key && s_->backup_version; }
std::optional<std::string> OlmMachine::backup_version() const { return s_->backup_version; }

std::size_t OlmMachine::room_keys_pending_backup() const {
  if (!backups_enabled()) return 0;
  return static_cast<std::size_t>(std::count_if(s_->inbound.begin(), s_->inbound.end(),
                                                [&](const auto& p) { return s_->waits_for_backup(p.second); }));
}

// The next batch of sessions the backup lacks. One batch is on its way at a time; the sessions are
// marked only when the homeserver has taken the batch, so a batch lost to a failure or a restart is
// sent again.
std::optional<OutgoingRequest> OlmMachine::State::backup_upload() {
  // Returns nothing while backups are off or a batch is still under way, so callers may ask
  // repeatedly without sending the same sessions twice.
  if (!backup_key || !backup_version || backup_upload_in_flight) return std::nullopt;
  json rooms = json::object();
  json sessions = json::array();
  for (const auto& [k, r] : inbound) {
    if (!waits_for_backup(r)) continue;
    // Exporting from the first known index hands over as much of the session as this device can
    // decrypt. A session that fails to export or encrypt is left out and stays unmarked.
    auto exported = r.session->export_at(r.session->first_known_index());
    if (!exported) continue;
    json data = {{"algorithm", kMegolmAlgorithm},
                 {"sender_key", r.sender_key},
                 {"sender_claimed_keys", {{"ed25519", r.claimed_ed25519}}},
                 {"forwarding_curve25519_key_chain", json::array()},
                 {"session_key", *exported}};
    auto enc = encrypt_for_backup(backup_key->public_key, data);
    wipe(*exported);
    data.clear();
    if (!enc) continue;
    // A session received directly is written with forwarded_count 0 and is_verified true, a
    // forwarded one with 1 and false. The count is only a flag, not the number of hops.
    rooms[r.room_id]["sessions"][k.second] = {{"first_message_index", r.session->first_known_index()},
                                              {"forwarded_count", r.forwarded ? 1 : 0},
                                              {"is_verified", !r.forwarded},
                                              {"session_data", *enc}};
    // Records the two-part key into inbound and the index that was sent. mark_backed_up uses all
    // three to find the session again and to notice whether it has changed since.
    sessions.push_back(json::array({k.first, k.second, r.session->first_known_index()}));
    // Sessions beyond the limit wait for a later call. If the limit were 100 and 250 sessions were
    // waiting, three batches of 100, 100 and 50 would go out, each after the one before had been
    // marked.
    if (sessions.size() == kBackupBatchSize) break;
  }
  // Also reached when each waiting session failed to export or encrypt. The in-flight flag is
  // still unset then, so later calls are not blocked.
  if (sessions.empty()) return std::nullopt;
  backup_upload_in_flight = true;
  OutgoingRequest r = make_request(RequestKind::BackupUpload, "PUT",
                                   "/_matrix/client/v3/room_keys/keys?version=" + url::encode(*backup_version), {{"rooms", rooms}});
  // The version is stored with the batch because backup_version may change before the answer
  // comes; the marks must name the backup that really received the sessions.
  pending[r.request_id] = PendingRequest{RequestKind::BackupUpload, {{"version", *backup_version}, {"sessions", sessions}}};
  return r;
}

// Takes the record that backup_upload left in pending and marks its sessions with that version.
// Malformed entries, sessions no longer held and sessions already marked are skipped; an empty
// version marks nothing.
Status OlmMachine::State::mark_backed_up(const json& uploaded) {
  const std::string version = json_string(uploaded, "version");
  if (version.empty()) return {};
  std::vector<InboundRecord*> marked;
  std::vector<StoreWrite> writes;
  const json* sessions = json_array(uploaded, "sessions");
  for (const json& entry : sessions ? *sessions : json::array()) {
    if (!entry.is_array() || entry.size() != 3 || !entry[0].is_string() || !entry[1].is_string() ||
        !entry[2].is_number_unsigned())
      continue;
    auto it = inbound.find({entry[0].get<std::string>(), entry[1].get<std::string>()});
    // A copy that reaches further back replaced the uploaded one meanwhile: that copy still waits.
    if (it == inbound.end() || it->second.session->first_known_index() != entry[2].get<std::uint32_t>()) continue;
    if (it->second.backed_up_to == version) continue;
    InboundRecord& r = it->second;
    // The record takes the new mark just long enough for inbound_write to build the row, then gets
    // the old one back. With "3" before and "4" uploaded, the row says "4" while memory says "3"
    // until the store has accepted it.
    const std::string before = std::exchange(r.backed_up_to, version);
    writes.push_back(inbound_write(r));
    r.backed_up_to = before;
    marked.push_back(&r);
  }
  // All marks of the batch in one transaction, and in memory only once they are stored.
  if (auto st = store->write(writes); !st) return st;
  for (InboundRecord* r : marked) r->backed_up_to = version;
  return {};
}

// Asks for one room's keys, or for those of all rooms when room_id is empty.
Result<OutgoingRequest> OlmMachine::backup_download_request(const std::optional<std::string>& room_id) {
  if (!backups_enabled()) return fail("this device has not unlocked your key backup; enter its recovery key or verify this device first");
  std::string path = "/_matrix/client/v3/room_keys/keys";
  if (room_id) path += "/" + url::encode(*room_id);
  path += "?version=" + url::encode(*s_->backup_version);
  OutgoingRequest r = s_->make_request(RequestKind::BackupDownload, "GET", path, json::object());
  // import_backup takes the version and the room as arguments, and a one-room response does not
  // name its room, so both are noted with the pending request.
  json extra = {{"version", *s_->backup_version}};
  if (room_id) extra["room_id"] = *room_id;
  s_->pending[r.request_id] = PendingRequest{RequestKind::BackupDownload, std::move(extra)};
  return r;
}

Status OlmMachine::State::import_backup(const json& response, const std::optional<std::string>& room_id,
                                       const std::string& version) {
  // Sessions are decrypted with the key held now, and each accepted one is marked as already in
  // the given version.
  if (!backup_key) return fail("no backup key");
  // A one-room response holds "sessions" at its top level. Wrapping it under the room ID gives it
  // the shape of the "rooms" object, so one loop serves both.
  const json rooms = room_id ? json{{*room_id, response}} : json_object_or_empty(response, "rooms");
  std::size_t imported = 0;
  // Unreadable keys are skipped, but a store failure ends both loops and is returned. Sessions
  // added before it are kept.
  Status stored = {};
  // Each backed-up key is taken alone: one that cannot be read leaves the others.
  for (auto r = rooms.begin(); r != rooms.end() && stored; ++r) {
    const json& sessions = json_object_or_empty(*r, "sessions");
    for (auto sess = sessions.begin(); sess != sessions.end() && stored; ++sess) {
      // A return inside this lambda leaves only the current session; the loops go on unless stored
      // was set to an error.
      handle_alone("a backed-up key", r.key(), [&] {
        auto data = decrypt_from_backup(backup_key->private_key, json_object_or_empty(*sess, "session_data"));
        if (!data || json_string(*data, "algorithm") != kMegolmAlgorithm) {
          spdlog::warn("crypto: skipped a backed-up key of room {} that does not decrypt", r.key());
          return;
        }
        auto session = InboundGroupSession::import(json_string(*data, "session_key"));
        (*data)["session_key"] = "";
        // The imported session must have the ID it was listed under, otherwise it would be filed
        // as a session it is not.
        if (!session || session->id() != sess.key()) return;
        InboundRecord rec;
        rec.session = std::make_unique<InboundGroupSession>(std::move(*session));
        rec.room_id = r.key();
        rec.sender_key = json_string(*data, "sender_key");
        rec.claimed_ed25519 = json_string(json_object_or_empty(*data, "sender_claimed_keys"), "ed25519");
        // The sender details come from the backup's contents and not from the sender's device, so
        // the session counts as forwarded. If it is uploaded again later, backup_upload writes
        // is_verified as false.
        rec.forwarded = true;
        rec.backed_up_to = version;  // it came from that backup
        if (auto st = add_inbound(std::move(rec), &background); !st) {
          stored = st;
          return;
        }
        ++imported;
      });
    }
  }
  if (!stored) return stored;
  spdlog::info("crypto: imported {} room keys from the backup", imported);
  return {};
}

// ---- Secret storage ----

OutgoingRequest OlmMachine::State::account_data_request(const std::string& type, json content) {
  // The request is already tracked when it is returned, so callers only pass it on. event_type
  // tells apart requests that share the same kind.
  OutgoingRequest r = make_request(RequestKind::AccountData, "PUT",
                                   url::path({"_matrix", "client", "v3", "user", user_id, "account_data", type}), std::move(content));
  r.event_type = type;
  return track(std::move(r));
}

// Makes a fresh storage key, encrypts under it the secrets this device holds, and returns the
// uploads along with the recovery key to show the user. Cross-signing keys not held here are
// simply left out.
Result<RecoverySetup> OlmMachine::enable_recovery(const std::optional<std::string>& passphrase) {
  auto& s = *s_;
  SecretStorageKey key = create_secret_storage_key(passphrase);
  RecoverySetup out;
  out.recovery_key = encode_recovery_key(key.key);
  auto account_data = [&](const std::string& type, json content) { out.requests.push_back(s.account_data_request(type, std::move(content))); };
  account_data("m.secret_storage.key." + key.key_id, key.description);
  for (const auto& [usage, name] : kCrossSigningSecrets) {
    auto it = s.cross_signing_private.find(usage);
    if (it == s.cross_signing_private.end()) continue;
    std::string secret = base64_encode(it->second);
    account_data(name, {{"encrypted", {{key.key_id, encrypt_secret(key.key, name, secret)}}}});
    wipe(secret);
  }
  if (s.backup_key) {
    std::string secret = base64_encode(s.backup_key->private_key);
    account_data(kBackupSecret, {{"encrypted", {{key.key_id, encrypt_secret(key.key, kBackupSecret, secret)}}}});
    wipe(secret);
  }
  // The default key last: once the account names it, the secrets it locks are already there. The
  // key stays on this device from then on, for the keys made here later.
  account_data("m.secret_storage.default_key", {{"key", key.key_id}});
  // Notes on the last request which key it makes the default, so that its completion can be tied
  // to the pending key set below.
  s.pending[out.requests.back().request_id].extra["default_storage_key"] = key.key_id;
  // A repeated call replaces the key of the earlier one, whose bytes are wiped first. storage_key
  // is not touched here, so the key in use up to now remains available.
  if (s.pending_storage_key) wipe(s.pending_storage_key->key);
  s.pending_storage_key = HeldStorageKey{key.key_id, std::move(key.key)};
  wipe(key.key);
  return out;
}

// Goes from the default key's ID to its description, turns the text into a key, checks it, and
// only then decrypts and stores the secrets one by one.
Status OlmMachine::recover_with_secret(const std::string& secret_text, const std::map<std::string, json>& account_data) {
  auto default_key = account_data.find("m.secret_storage.default_key");
  auto key_id_member = default_key == account_data.end() ? std::nullopt : json_optional_string(default_key->second, "key");
  if (!key_id_member) return fail("the account has no secret storage");
  const std::string key_id = *key_id_member;
  auto desc = account_data.find("m.secret_storage.key." + key_id);
  if (desc == account_data.end()) return fail("the secret storage key description is missing");
  Bytes key;
  // The text is tried as a recovery key first. Only if it does not decode as one is it taken as a
  // passphrase, using the parameters in the key description.
  if (auto decoded = decode_recovery_key(secret_text)) {
    key = *decoded;
  } else {
    auto derived = key_from_passphrase(secret_text, desc->second);
    if (!derived) return fail("this is neither the recovery key nor the passphrase");
    key = *derived;
  }
  // Checking here lets a wrong key be reported as such. Without it, each secret would fail to
  // decrypt, be skipped, and the recovery would appear to succeed with nothing recovered.
  if (!check_secret_storage_key(key, desc->second)) {
    wipe(key);
    return fail("the recovery key or passphrase is wrong");
  }
  // Yields nothing if the secret is absent, is not encrypted under this key ID or does not
  // decrypt. take then moves on without an error, since an account need not have all of them.
  auto read = [&](const std::string& name) -> std::optional<std::string> {
    auto it = account_data.find(name);
    if (it == account_data.end()) return std::nullopt;
    const json* enc = json_member(json_object_or_empty(it->second, "encrypted"), key_id);
    auto plain = decrypt_secret(key, name, enc ? *enc : json());
    if (!plain) return std::nullopt;
    return *plain;
  };
  // A secret that does not match what the account publishes is stale and left out (why is said,
  // never the secret); one this device could not keep (its store failed) fails the recovery, which
  // can then be run again.
  Status kept;
  auto take = [&](const std::string& name) {
    auto secret = read(name);
    if (!secret) return;
    auto taken = s_->store_secret(name, *secret);
    wipe(*secret);
    if (taken) return;
    if (taken.error().kind == ErrorKind::store) {
      // Only the first store error is kept, and the remaining secrets are still tried.
      if (kept) kept = std::unexpected(taken.error());
    } else {
      spdlog::warn("crypto: left secret {} of secret storage out: {}", name, taken.error().text());
    }
  };
  for (const auto& [usage, name] : kCrossSigningSecrets) take(name);
  take(kBackupSecret);
  if (!kept) {
    wipe(key);
    return std::unexpected(kept.error().context("could not keep the recovered keys"));
  }
  // The storage key stays here too: keys this device makes later go into the same storage.
  if (s_->storage_key) wipe(s_->storage_key->key);
  s_->storage_key = HeldStorageKey{key_id, std::move(key)};
  wipe(key);
  if (auto saved = s_->save_storage_key(); !saved) return saved;
  // Has to come last: it needs the self-signing key stored above and does nothing unless our own
  // identity is trusted.
  s_->cross_sign_own_device();
  return {};
}

// Prepares uploads for cross-signing keys that secret storage lacks. kind moves forward with the
// checks: its initial value when the account names no default key, KeyNotHere when this device
// cannot use that key, then Ready. Ready with no requests means there is nothing to upload.
SecretStorageUpdate OlmMachine::cross_signing_to_secret_storage(const std::map<std::string, json>& account_data) {
  auto& s = *s_;
  SecretStorageUpdate out;
  auto default_key = account_data.find("m.secret_storage.default_key");
  auto key_id = default_key == account_data.end() ? std::nullopt : json_optional_string(default_key->second, "key");
  if (!key_id || key_id->empty()) return out;
  out.kind = SecretStorageUpdate::Kind::KeyNotHere;
  auto desc = account_data.find("m.secret_storage.key." + *key_id);
  // The held key must carry the default key's ID and also pass the check against its description,
  // so secrets are not encrypted under a key the account's other devices could not match.
  if (!s.storage_key || s.storage_key->key_id != *key_id || desc == account_data.end() ||
      !check_secret_storage_key(s.storage_key->key, desc->second))
    return out;
  out.kind = SecretStorageUpdate::Kind::Ready;
  const Bytes& key = s.storage_key->key;
  auto own = s.identities.find(s.user_id);
  if (own == s.identities.end()) return out;
  const UserIdentity& published = own->second.identity;
  for (const auto& [usage, name] : kCrossSigningSecrets) {
    auto it = s.cross_signing_private.find(usage);
    if (it == s.cross_signing_private.end()) continue;
    // Only the keys the account publishes: a key another device has since replaced stays out.
    const std::string pub = ed25519_public_key_from_seed(it->second);
    const bool published_key = (usage == "master" && pub == published.master.public_key) ||
                               (usage == "self_signing" && published.self_signing && pub == published.self_signing->public_key) ||
                               (usage == "user_signing" && published.user_signing && pub == published.user_signing->public_key);
    if (!published_key) continue;
    std::string secret = base64_encode(it->second);
    // Stays false if the secret is missing, is not encrypted under this key, does not decrypt or
    // holds a different value; each of these leads to an upload. The decrypted text is compared,
    // so an identical secret is not sent again.
    bool stored = false;
    if (auto held = account_data.find(name); held != account_data.end())
      if (const json* enc = json_member(json_object_or_empty(held->second, "encrypted"), *key_id)) {
        auto plain = decrypt_secret(key, name, *enc);
        stored = plain && *plain == secret;
        if (plain) wipe(*plain);
      }
    if (!stored) out.requests.push_back(s.account_data_request(name, {{"encrypted", {{*key_id, encrypt_secret(key, name, secret)}}}}));
    wipe(secret);
  }
  return out;
}

// Takes one secret onto this device once it matches what the account publishes.
Status OlmMachine::State::store_secret(const std::string& name, const std::string& secret) {
  // Used by both recovery and secret sharing. A cross-signing seed is kept only if the public key
  // derived from it equals the published one for that usage; a name that fits no known secret is
  // an error.
  auto raw = base64_decode(secret);
  if (!raw) return fail("secret " + name + " is not base64");
  for (const auto& [usage, secret_name] : kCrossSigningSecrets) {
    if (secret_name != name) continue;
    auto own = identities.find(user_id);
    if (own == identities.end()) return fail("no published cross-signing keys to match " + name);
    std::string pub = ed25519_public_key_from_seed(*raw);
    const auto& ident = own->second.identity;
    bool matches = (usage == "master" && pub == ident.master.public_key) ||
                   (usage == "self_signing" && ident.self_signing && pub == ident.self_signing->public_key) ||
                   (usage == "user_signing" && ident.user_signing && pub == ident.user_signing->public_key);
    if (!matches) return fail(name + " does not match the published key");
    cross_signing_private[usage] = *raw;
    if (usage == "master") {
      // Holding the private half of the published master key shows the identity is ours, so it is
      // recorded as verified without a separate verification.
      own->second.verified_master = pub;
      if (auto s = save_identity(own->second); !s) return s;
    }
    return save_private_keys();
  }
  if (name == kBackupSecret) {
    auto key = backup_key_from_private(*raw);
    if (!key) return std::unexpected(key.error());
    // Only the key is set. Backups stay off until enable_backup compares it with a backup's public
    // key and supplies the version.
    backup_key = *key;
    return save_backup();
  }
  return fail("unknown secret " + name);
}

// Does nothing if the self-signing key or our own device record is missing, if the device is
// already cross-signed, or if our identity is not trusted. It can therefore be called after any
// change without piling up uploads.
void OlmMachine::State::cross_sign_own_device() {
  auto ssk = cross_signing_private.find("self_signing");
  const Device* own = find_device(user_id, device_id);
  if (ssk == cross_signing_private.end() || !own || device_cross_signed(*own) || !own_identity_trusted()) return;
  json keys = own->keys;
  // Matrix signatures do not cover signatures and unsigned, so both are removed before signing.
  // The upload then carries only the new signature.
  keys.erase("signatures");
  keys.erase("unsigned");
  if (auto signed_keys = sign_json_with_seed(keys, user_id, ssk->second); !signed_keys) {
    // The keys as the homeserver published them have no canonical form: nothing to sign.
    spdlog::warn("crypto: could not cross-sign this device: {}", signed_keys.error().text());
    return;
  }
  enqueue(make_request(RequestKind::SignatureUpload, "POST", "/_matrix/client/v3/keys/signatures/upload",
                       {{user_id, {{device_id, keys}}}}));
}

Result<OutgoingRequest> OlmMachine::request_secret(const std::string& name) {
  std::string request_id = s_->new_request_id();
  // Remembers what was asked for under this ID. The request goes to "*", meaning all of the user's
  // devices, and handle_secret_send accepts an answer only if its ID is found here.
  s_->secret_requests[request_id] = name;
  return s_->track(s_->to_device_request(
      "m.secret.request",
      {{s_->user_id,
        {{"*",
          {{"name", name}, {"action", "request"}, {"requesting_device_id", s_->device_id}, {"request_id", request_id}}}}}}));
}

// Answers another verified device of the same user. Requests from other users, from this device
// itself or from unverified devices get no reply.
void OlmMachine::State::handle_secret_request(const json& event) {
  const json& c = json_object_or_empty(event, "content");
  if (json_string(event, "sender") != user_id) return;
  if (json_string(c, "action") != "request") return;  // a cancellation, or no action at all
  if (!json_string_view(c, "name") || !json_string_view(c, "requesting_device_id")) {
    spdlog::debug("crypto: ignored a secret request without a name or a requesting device");
    return;
  }
  const Device* d = find_device(user_id, json_string(c, "requesting_device_id"));
  if (!d || d->device_id == device_id || !device_verified(*d)) {
    spdlog::info("crypto: ignored a secret request from an unverified or unknown device");
    return;
  }
  const std::string name = json_string(c, "name");
  std::optional<std::string> secret;
  for (const auto& [usage, secret_name] : kCrossSigningSecrets)
    if (secret_name == name && cross_signing_private.count(usage)) secret = base64_encode(cross_signing_private[usage]);
  if (name == kBackupSecret && backup_key) secret = base64_encode(backup_key->private_key);
  // A secret that is unknown or not held is met with silence; another device may still answer.
  if (!secret) return;
  // Encrypted for the requesting device alone, with its request ID echoed so that it can match the
  // answer to its question.
  auto enc = olm_encrypt(*d, "m.secret.send", {{"request_id", json_string(c, "request_id")}, {"secret", *secret}});
  wipe(*secret);
  if (enc) enqueue(to_device_request("m.room.encrypted", {{user_id, {{d->device_id, *enc}}}}));
}

void OlmMachine::State::handle_secret_send(const ToDeviceEvent& e) {
  const json& c = json_object_or_empty(e.event, "content");
  auto req = secret_requests.find(json_string(c, "request_id"));
  // The answer must come from a verified device of this user and match an open request.
  if (e.sender != user_id || !e.sender_device || !e.sender_verified || req == secret_requests.end()) {
    spdlog::warn("crypto: refused a secret that was not requested or not from a verified own device");
    return;
  }
  // The name comes from our own record, not from the event, so the sender cannot choose which
  // secret is replaced.
  std::string name = req->second;
  // Removed before the secret is tried, so each request accepts one answer. Later answers from
  // other devices are refused, and after a failed store a new request is needed.
  secret_requests.erase(req);
  if (auto s = store_secret(name, json_string(c, "secret")); !s)
    spdlog::warn("crypto: refused secret {}: {}", name, s.error().message);
  else if (name == kSelfSigningSecret)
    cross_sign_own_device();
  else if (name == kBackupSecret)
    spdlog::info("crypto: received the backup key; enable the backup with its version");
}

}  // namespace mx::crypto
