/*
 * Keeps the end-to-end encryption state of one Matrix device, in a State that the public methods
 * share and that is mirrored in a store. Work goes round in a loop: receive_sync_changes takes in
 * key counts, changed users and to-device events, outgoing_requests turns what is due into
 * requests, and mark_request_as_sent feeds the answers back in. The caller has to report a request
 * as sent or failed, because an upload or query in flight holds back the next one. Secrets and
 * session steps are saved before anything that depends on them leaves the device.
 */
#include <spdlog/spdlog.h>

#include <olm/pk.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>

#include "mx/crypto/machine_state.h"
#include "mx/base/ids.h"
#include "mx/crypto/signing.h"

namespace mx::crypto {

using nlohmann::json;

// Names a store record by two ids, as the text of a JSON array. The quoting keeps apart pairs that
// plain joining would mix up: ("a,b", "c") gives ["a,b","c"] and ("a", "b,c") gives ["a","b,c"].
// Kept records are found by this exact text and string_pair reads it back, so the format cannot
// change alone.
std::string pair_key(const std::string& a, const std::string& b) { return json::array({a, b}).dump(); }

// Takes an array of exactly two strings and answers nullopt for other shapes, including the
// discarded value that a failed parse leaves. The strings are copied out because callers pass
// temporary JSON that is gone after the call.
std::optional<std::pair<std::string, std::string>> string_pair(const json& pair) {
  if (!pair.is_array() || pair.size() != 2) return std::nullopt;
  auto first = json_as_string(pair.front());
  auto second = json_as_string(pair.back());
  if (!first || !second) return std::nullopt;
  return std::pair{std::string(*first), std::string(*second)};
}

namespace {

// Wall-clock milliseconds since the Unix epoch. These times are stored and compared again after a
// restart, which a steady clock with its own starting point would not allow.
std::int64_t system_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// These names are written into the device records and read back by trust_from, so the two
// functions have to agree.
const char* trust_name(LocalTrust t) {
  switch (t) {
    case LocalTrust::Verified: return "verified";
    case LocalTrust::Blocked: return "blocked";
    default: return "unset";
  }
}

// Text other than the two known names, the empty string included, becomes Unset, which leaves the
// decision to cross-signing in device_verified.
LocalTrust trust_from(const std::string& s) {
  if (s == "verified") return LocalTrust::Verified;
  if (s == "blocked") return LocalTrust::Blocked;
  return LocalTrust::Unset;
}

// Optional parts are left out rather than written as null, and load reads a missing one as no key
// or as false. The raw signed JSON of each key is kept, since later signature checks work on that
// JSON.
json identity_to_json(const IdentityRecord& r) {
  json j = {{"master", r.identity.master.json}, {"verified_master", r.verified_master}};
  if (r.changed_since_verified) j["changed_since_verified"] = true;
  if (r.identity.self_signing) j["self_signing"] = r.identity.self_signing->json;
  if (r.identity.user_signing) j["user_signing"] = r.identity.user_signing->json;
  return j;
}

}  // namespace

// ---- State: ids, requests, persistence ----

OlmMachine::State::~State() {
  // Overwrites the private keys before the members release their memory, including those still
  // waiting for the homeserver to accept them.
  for (auto& [usage, key] : cross_signing_private) wipe(key);
  for (auto& [usage, key] : pending_cross_signing) wipe(key);
  if (backup_key) wipe(backup_key->private_key);
  if (pending_backup_key) wipe(pending_backup_key->private_key);
  if (storage_key) wipe(storage_key->key);
  if (pending_storage_key) wipe(pending_storage_key->key);
}

// Joins the clock, a counter and six random bytes, which become eight base64url characters. The
// counter separates ids made in the same millisecond: with the counter at 4, two ids made at time
// 1000 contain "1000.5." and "1000.6.".
std::string OlmMachine::State::new_request_id() {
  return "tvc" + std::to_string(now()) + "." + std::to_string(++next_request) + "." +
         base64url_encode(random_bytes(6));
}

// Only builds the request. Until track has recorded it, mark_request_as_sent does not know the id
// and answers with a failure.
OutgoingRequest OlmMachine::State::make_request(RequestKind kind, std::string method, std::string path, json body) {
  OutgoingRequest r;
  r.request_id = new_request_id();
  r.kind = kind;
  r.method = std::move(method);
  r.path = std::move(path);
  r.body = std::move(body);
  return r;
}

// Records under the request id what the answer will need, as the body itself is not kept. The
// signatures are copied out of a signature upload for keep_own_device_signature. A caller that
// adds its own facts to extra, as key_upload does, has to do so after this call, since the entry
// is written here.
OutgoingRequest OlmMachine::State::track(OutgoingRequest r) {
  json extra = json::object();
  // A signature of this device's own keys counts here once the homeserver has taken it.
  if (r.kind == RequestKind::SignatureUpload)
    if (const json* own = json_member(json_object_or_empty(r.body, user_id), device_id))
      extra["own_device_signatures"] = json_object_or_empty(json_object_or_empty(*own, "signatures"), user_id);
  pending[r.request_id] = PendingRequest{r.kind, std::move(extra)};
  return r;
}

// The tracking list in memory is what the machine acts on (a user marked here is queried in this
// run, and the query's answer writes the list again); a write that fails only matters after a
// restart before that, and the same failing store then fails this sync's key and session writes,
// which are reported.
void OlmMachine::State::keep_tracked(const std::string& user, bool dirty) {
  if (auto s = save_tracked(user, dirty); !s) spdlog::warn("crypto: could not save the tracking of {}: {}", user, s.error().text());
}

Status OlmMachine::State::save_account() {
  // The pickle and the published flag go into one write, so that load finds a flag belonging to
  // the account beside it.
  return store->write({{kinds::account, "account", account->pickle(store->pickle_key())},
                       {kinds::account, "published", device_keys_published ? "1" : "0"}});
}

// The record is named by sender key and session id, so later steps of a session go to the same
// record. It has to be saved again after a step, or a restart would load the older state.
Status OlmMachine::State::save_olm_session(const std::string& sender_key, const Session& s) {
  json j = {{"sender_key", sender_key}, {"pickle", s.pickle(store->pickle_key())}};
  return store->put(kinds::olm_session, pair_key(sender_key, s.id()), j.dump());
}

// Returns the write instead of doing it, so a caller can batch it with others; save_inbound sends
// it alone.
StoreWrite OlmMachine::State::inbound_write(const InboundRecord& r) const {
  json j = {{"room_id", r.room_id},   {"sender_key", r.sender_key}, {"claimed_ed25519", r.claimed_ed25519},
            {"forwarded", r.forwarded}, {"backed_up_to", r.backed_up_to}, {"pickle", r.session->pickle(store->pickle_key())}};
  return {kinds::inbound_group, pair_key(r.room_id, r.session->id()), j.dump()};
}

Status OlmMachine::State::save_inbound(const InboundRecord& r) { return store->write({inbound_write(r)}); }

// Keeps the rotation settings and counters beside the session, so that after a restart its age and
// use are still known. shared_with is written as an array of [user, device] pairs, the shape
// string_pair accepts when load reads it.
Status OlmMachine::State::save_outbound(const std::string& room_id, const OutboundRecord& r) {
  json shared = json::array();
  for (const auto& [u, d] : r.shared_with) shared.push_back({u, d});
  json j = {{"pickle", r.session->pickle(store->pickle_key())},
            {"created_ms", r.created_ms},
            {"messages", r.messages},
            {"shared", r.shared},
            {"shared_with", shared},
            {"rotation_period_ms", r.settings.rotation_period_ms},
            {"rotation_period_msgs", r.settings.rotation_period_msgs},
            {"only_verified_devices", r.settings.only_verified_devices},
            {"history_visibility", r.settings.history_visibility}};
  return store->put(kinds::outbound_group, room_id, j.dump());
}

// Local trust is stored beside the signed keys and not inside them: it is this user's own decision
// and the device's signature does not cover it.
Status OlmMachine::State::save_device(const Device& d) {
  json j = {{"keys", d.keys}, {"local_trust", trust_name(d.local_trust)}};
  return store->put(kinds::device, pair_key(d.user_id, d.device_id), j.dump());
}

Status OlmMachine::State::save_identity(const IdentityRecord& r) {
  return store->put(kinds::identity, r.identity.user_id, identity_to_json(r).dump());
}

Status OlmMachine::State::save_tracked(const std::string& user, bool dirty) {
  return store->put(kinds::tracked, user, dirty ? "dirty" : "clean");
}

// A usage without a key is written as a deletion, so an older key cannot come back at the next
// load. Holding just the master key, for example, gives one value and two deletions in the same
// write.
Status OlmMachine::State::save_private_keys() {
  std::vector<StoreWrite> writes;
  for (const char* usage : {"master", "self_signing", "user_signing"}) {
    auto it = cross_signing_private.find(usage);
    if (it == cross_signing_private.end())
      writes.push_back({kinds::private_key, usage, std::nullopt});
    else
      writes.push_back({kinds::private_key, usage, base64_encode(it->second)});
  }
  return store->write(writes);
}

// Version and key are useful only as a pair, so when either is missing the stored record is
// deleted.
Status OlmMachine::State::save_backup() {
  if (!backup_version || !backup_key) return store->write({{kinds::backup, "backup", std::nullopt}});
  json j = {{"version", *backup_version},
            {"private_key", base64_encode(backup_key->private_key)},
            {"public_key", backup_key->public_key}};
  return store->put(kinds::backup, "backup", j.dump());
}

// Holding no key deletes the stored record, so a key given up in memory is not loaded again.
Status OlmMachine::State::save_storage_key() {
  if (!storage_key) return store->write({{kinds::secret_storage, "default", std::nullopt}});
  json j = {{"key_id", storage_key->key_id}, {"key", base64_encode(storage_key->key)}};
  std::string text = j.dump();
  j.clear();
  // The text contains the key in base64 and is wiped once the store has taken it. The status waits
  // in a local so that the wipe also happens when the write failed.
  Status saved = store->put(kinds::secret_storage, "default", text);
  wipe(text);
  return saved;
}

// Rebuilds the state from the store. A failed read, or a pickle that cannot be restored, stops the
// load with an error, while devices and identities that do not parse are skipped: the homeserver
// publishes those, but not the session secrets. JSON is parsed with exceptions off, so broken text
// becomes a discarded value instead of a throw.
Status OlmMachine::State::load() {
  const Bytes& pk = store->pickle_key();
  auto acc = store->get(kinds::account, "account");
  if (!acc) return std::unexpected(acc.error());
  if (*acc) {
    auto a = Account::unpickle(**acc, pk);
    if (!a) return std::unexpected(a.error());
    account = std::make_unique<Account>(std::move(*a));
    auto published = store->get(kinds::account, "published");
    // A flag that cannot be read counts as not published, which costs no more than another upload
    // of the device keys.
    device_keys_published = published && *published && **published == "1";
  } else {
    // On the first run the new account is saved at once; otherwise the next start would make
    // another one with different identity keys.
    account = std::make_unique<Account>(Account::create());
    device_keys_published = false;
    if (auto s = save_account(); !s) return s;
  }

  auto sessions = store->list(kinds::olm_session);
  if (!sessions) return std::unexpected(sessions.error());
  for (const auto& [key, value] : *sessions) {
    auto j = json::parse(value, nullptr, false);
    auto s = Session::unpickle(json_string(j, "pickle"), pk);
    if (!s) return std::unexpected(s.error());
    // Grouped by the sender's curve25519 key, by which olm_encrypt and decrypt_to_device look
    // sessions up.
    olm_sessions[json_string(j, "sender_key")].push_back(std::make_unique<Session>(std::move(*s)));
  }

  auto inb = store->list(kinds::inbound_group);
  if (!inb) return std::unexpected(inb.error());
  for (const auto& [key, value] : *inb) {
    auto j = json::parse(value, nullptr, false);
    auto s = InboundGroupSession::unpickle(json_string(j, "pickle"), pk);
    if (!s) return std::unexpected(s.error());
    InboundRecord r;
    r.session = std::make_unique<InboundGroupSession>(std::move(*s));
    r.room_id = json_string(j, "room_id");
    r.sender_key = json_string(j, "sender_key");
    r.claimed_ed25519 = json_string(j, "claimed_ed25519");
    r.forwarded = json_bool_or(j, "forwarded", false);
    // Stores of earlier versions kept only a flag, not which backup: such sessions are sent again.
    r.backed_up_to = json_string(j, "backed_up_to");
    std::string id = r.session->id();
    // std::move is only a cast here: the map key is built from r.room_id before the assignment
    // empties r.
    inbound[{r.room_id, id}] = std::move(r);
  }

  auto outb = store->list(kinds::outbound_group);
  if (!outb) return std::unexpected(outb.error());
  for (const auto& [room, value] : *outb) {
    auto j = json::parse(value, nullptr, false);
    auto s = OutboundGroupSession::unpickle(json_string(j, "pickle"), pk);
    if (!s) return std::unexpected(s.error());
    // Reads a counter that has to fit 32 bits and otherwise uses the fallback. Without the range
    // check the cast would wrap, turning 4294967296 into 0 and -1 into 4294967295.
    auto count = [&](const char* key, std::uint32_t fallback) {
      auto n = json_int(j, key);
      return n && *n >= 0 && *n <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(*n) : fallback;
    };
    OutboundRecord r;
    r.session = std::make_unique<OutboundGroupSession>(std::move(*s));
    r.created_ms = json_int_or(j, "created_ms", 0);
    r.messages = count("messages", 0);
    r.shared = json_bool_or(j, "shared", false);
    if (const json* shared = json_array(j, "shared_with"))
      for (const auto& p : *shared)
        if (auto ids = string_pair(p)) r.shared_with.insert(*ids);
    // A setting missing from the record keeps the default that a new OutboundRecord starts with.
    r.settings.rotation_period_ms = json_int_or(j, "rotation_period_ms", r.settings.rotation_period_ms);
    r.settings.rotation_period_msgs = count("rotation_period_msgs", r.settings.rotation_period_msgs);
    r.settings.only_verified_devices = json_bool_or(j, "only_verified_devices", false);
    r.settings.history_visibility = json_string(j, "history_visibility");
    outbound[room] = std::move(r);
  }

  auto devs = store->list(kinds::device);
  if (!devs) return std::unexpected(devs.error());
  for (const auto& [key, value] : *devs) {
    auto j = json::parse(value, nullptr, false);
    auto ids = string_pair(json::parse(key, nullptr, false));
    if (!ids) continue;
    auto d = device_from_keys(json_object_or_empty(j, "keys"), ids->first, ids->second);
    if (!d) continue;  // kept keys were checked when they arrived; a damaged record is dropped
    d->local_trust = trust_from(json_string(j, "local_trust"));
    devices[d->user_id][d->device_id] = *d;
  }

  auto idents = store->list(kinds::identity);
  if (!idents) return std::unexpected(idents.error());
  for (const auto& [user, value] : *idents) {
    auto j = json::parse(value, nullptr, false);
    // The master key is read first because the other two are read against its public key. A
    // self-signing or user-signing key that fails is left out, and the identity is kept without
    // it.
    auto master = cross_signing_key_from_json(json_object_or_empty(j, "master"), user, "master");
    if (!master) continue;
    IdentityRecord r;
    r.identity.user_id = user;
    r.identity.master = *master;
    r.verified_master = json_string(j, "verified_master");
    r.changed_since_verified = json_bool_or(j, "changed_since_verified", false);
    if (const json* ssk = json_member(j, "self_signing")) {
      auto k = cross_signing_key_from_json(*ssk, user, "self_signing", master->public_key);
      if (k) r.identity.self_signing = *k;
    }
    if (const json* usk = json_member(j, "user_signing")) {
      auto k = cross_signing_key_from_json(*usk, user, "user_signing", master->public_key);
      if (k) r.identity.user_signing = *k;
    }
    identities[user] = std::move(r);
  }

  auto tr = store->list(kinds::tracked);
  if (!tr) return std::unexpected(tr.error());
  // Text other than "dirty" counts as up to date, so that user is not queried until a sync reports
  // a change.
  for (const auto& [user, value] : *tr) tracked[user] = value == "dirty";

  auto olm_messages = store->list(kinds::olm_message);
  if (!olm_messages) return std::unexpected(olm_messages.error());
  for (const auto& [hash, taken] : *olm_messages) {
    // If the text holds no number the time stays 0, which makes the entry look as old as the clock
    // itself and so among the first to be pruned.
    std::int64_t when = 0;
    std::from_chars(taken.data(), taken.data() + taken.size(), when);
    seen_olm_messages[hash] = when;
  }

  if (auto s = load_megolm_indices(); !s) return s;

  auto privs = store->list(kinds::private_key);
  if (!privs) return std::unexpected(privs.error());
  for (const auto& [usage, value] : *privs) {
    auto k = base64_decode(value);
    if (k) cross_signing_private[usage] = *k;
  }

  auto backup = store->get(kinds::backup, "backup");
  if (!backup) return std::unexpected(backup.error());
  if (*backup) {
    auto j = json::parse(**backup, nullptr, false);
    auto priv = base64_decode(json_string(j, "private_key"));
    // The key and its version are set together or not at all. A record whose private key does not
    // parse leaves the backup unset without failing the load.
    if (priv) {
      auto key = backup_key_from_private(*priv);
      if (key) {
        backup_key = *key;
        backup_version = json_string(j, "version");
      }
    }
  }

  auto held_storage = store->get(kinds::secret_storage, "default");
  if (!held_storage) return std::unexpected(held_storage.error());
  if (*held_storage) {
    auto j = json::parse(**held_storage, nullptr, false);
    auto key = base64_decode(json_string(j, "key"));
    // Taken only with exactly 32 bytes and a key id; otherwise the machine starts without a
    // storage key and reports no error.
    if (key && key->size() == 32 && !json_string(j, "key_id").empty()) storage_key = HeldStorageKey{json_string(j, "key_id"), *key};
  }
  return {};
}

// Limits the memory of seen Olm messages first by age, then by number. Entries leave memory at
// once and the matching store deletions are returned, so the caller has to write them.
std::vector<StoreWrite> OlmMachine::State::prune_olm_messages() {
  std::vector<StoreWrite> writes;
  // The deletion is queued first because it->first is gone after the erase, which in turn gives
  // the position where the loop continues.
  auto forget = [&](auto it) {
    writes.push_back({kinds::olm_message, it->first, std::nullopt});
    return seen_olm_messages.erase(it);
  };
  for (auto it = seen_olm_messages.begin(); it != seen_olm_messages.end();)
    it = now() - it->second > kOlmMessageMemoryMs ? forget(it) : std::next(it);
  // Sorting pairs of time and hash puts the oldest first, with the hash deciding between equal
  // times. At two entries over the limit, the two oldest go.
  if (seen_olm_messages.size() > kMaxOlmMessages) {
    std::vector<std::pair<std::int64_t, std::string>> by_age;
    for (const auto& [hash, when] : seen_olm_messages) by_age.emplace_back(when, hash);
    std::sort(by_age.begin(), by_age.end());
    for (std::size_t i = 0; i < seen_olm_messages.size() - kMaxOlmMessages; ++i)
      writes.push_back({kinds::olm_message, by_age[i].second, std::nullopt});
    // The number to remove is fixed in n before the first erase, because the size shrinks on the
    // way. Comparing with the current size would stop early: at 4 over the limit, just 2 entries
    // would go.
    for (std::size_t i = 0, n = seen_olm_messages.size() - kMaxOlmMessages; i < n; ++i)
      seen_olm_messages.erase(by_age[i].second);
  }
  return writes;
}

// Fills index_taken from records named by session id and message index, gives undated ones a time,
// and prunes the result. A record whose name or value cannot be read is skipped and stays in the
// store.
Status OlmMachine::State::load_megolm_indices() {
  auto records = store->list(kinds::megolm_index);
  if (!records) return std::unexpected(records.error());
  std::vector<StoreWrite> writes;
  for (const auto& [name, value] : *records) {
    auto ids = string_pair(json::parse(name, nullptr, false));
    auto j = json::parse(value, nullptr, false);
    if (!ids || !j.is_object()) continue;
    const auto& [session_id, index_text] = *ids;
    std::uint32_t index = 0;
    auto [end, ec] = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
    // The whole text has to be a number that fits 32 bits: "12" passes, "12x" leaves a rest, and
    // "4294967296" is out of range.
    if (ec != std::errc() || end != index_text.data() + index_text.size()) continue;
    std::int64_t taken = now();
    if (auto t = json_int(j, "taken")) {
      taken = *t;
    } else {
      // A record from before records carried their time: its age counts from now.
      j["taken"] = taken;
      writes.push_back({kinds::megolm_index, name, j.dump()});
    }
    index_taken[session_id][index] = taken;
  }
  // A record dated just now can still fall to the limit per session, so the deletions are added
  // after the new dates.
  auto pruned = prune_megolm_indices(true);
  writes.insert(writes.end(), pruned.begin(), pruned.end());
  if (writes.empty()) return {};
  return store->write(writes);
}

// With all set, goes through the sessions by age and by number and drops those left empty.
// Otherwise it applies just the number limit, and to the named session alone; an unknown session
// gives no writes. As in prune_olm_messages, memory changes at once and the caller writes the
// returned deletions.
std::vector<StoreWrite> OlmMachine::State::prune_megolm_indices(bool all, const std::string& session_id) {
  std::vector<StoreWrite> writes;
  auto prune = [&](const std::string& session, std::map<std::uint32_t, std::int64_t>& taken) {
    // Removes one index from the three places that know it: the store, seen_indices and
    // index_taken. The erase comes last because the other two still read the index through it.
    auto forget = [&](std::map<std::uint32_t, std::int64_t>::iterator it) {
      writes.push_back({kinds::megolm_index, pair_key(session, std::to_string(it->first)), std::nullopt});
      seen_indices.erase({session, it->first});
      return taken.erase(it);
    };
    // The age limit runs first, then the number limit. The map is ordered by message index, so the
    // lowest indices go first there, whatever their time.
    if (all)
      for (auto it = taken.begin(); it != taken.end();) it = now() - it->second > kMegolmIndexMemoryMs ? forget(it) : std::next(it);
    while (taken.size() > kMaxIndicesPerSession) forget(taken.begin());
  };
  if (all) {
    // Notes when the last full pruning took place.
    indices_pruned_at = now();
    for (auto it = index_taken.begin(); it != index_taken.end();) {
      prune(it->first, it->second);
      it = it->second.empty() ? index_taken.erase(it) : std::next(it);
    }
  } else if (auto it = index_taken.find(session_id); it != index_taken.end()) {
    prune(it->first, it->second);
  }
  return writes;
}

// ---- Devices and trust ----

const Device* OlmMachine::State::find_device(const std::string& user, const std::string& device) const {
  // The result points into the devices map. It goes stale when handle_keys_query replaces that
  // user's devices, so it must not be kept across such a call.
  auto u = devices.find(user);
  if (u == devices.end()) return nullptr;
  auto d = u->second.find(device);
  return d == u->second.end() ? nullptr : &d->second;
}

// Searches one by one, as devices are filed by id and not by key. The result follows the same
// lifetime rule as that of find_device.
const Device* OlmMachine::State::device_by_curve_key(const std::string& user, const std::string& curve) const {
  auto u = devices.find(user);
  if (u == devices.end()) return nullptr;
  for (const auto& [id, d] : u->second)
    if (d.curve25519 == curve) return &d;
  return nullptr;
}

// Our identity is trusted in one of two ways: the master key once verified is still the current
// one, or the private master key held here produces it. Both compare with the current key, so when
// another master key is published the trust ends by itself.
bool OlmMachine::State::own_identity_trusted() const {
  auto it = identities.find(user_id);
  if (it == identities.end()) return false;
  const auto& master = it->second.identity.master.public_key;
  if (!it->second.verified_master.empty() && it->second.verified_master == master) return true;
  auto priv = cross_signing_private.find("master");
  if (priv != cross_signing_private.end()) return ed25519_public_key_from_seed(priv->second) == master;
  return false;
}

// Another user is trusted when the current master key is the one verified here, or when our
// user-signing key has signed it. The second way is a chain from our trusted master key over our
// user-signing key to their master key.
bool OlmMachine::State::identity_trusted(const std::string& user) const {
  if (user == user_id) return own_identity_trusted();
  auto it = identities.find(user);
  if (it == identities.end()) return false;
  if (!it->second.verified_master.empty() && it->second.verified_master == it->second.identity.master.public_key)
    return true;
  auto own = identities.find(user_id);
  // Without trust in our own identity its user-signing key proves nothing, so the signature is not
  // looked at.
  if (own == identities.end() || !own->second.identity.user_signing || !own_identity_trusted()) return false;
  return signed_by(it->second.identity.master.json, user_id, own->second.identity.user_signing->public_key);
}

// Tells only that the owner's self-signing key signed the device, not that the owner is who they
// seem. Callers that need both add identity_trusted.
bool OlmMachine::State::device_cross_signed(const Device& d) const {
  auto it = identities.find(d.user_id);
  if (it == identities.end() || !it->second.identity.self_signing) return false;
  return signed_by(d.keys, d.user_id, it->second.identity.self_signing->public_key);
}

// Needs the whole chain: the device is known, our self-signing key signed it, and our master key
// is trusted.
bool OlmMachine::State::own_device_cross_verified() const {
  const Device* own = find_device(user_id, device_id);
  return own && device_cross_signed(*own) && own_identity_trusted();
}

// device_verified says yes to this device without further checks, since it can rely on itself. For
// display that would hide a missing cross-signature, so the own device is judged by the full chain
// here.
bool OlmMachine::State::device_shown_verified(const Device& d) const {
  if (d.user_id == user_id && d.device_id == device_id) return own_device_cross_verified();
  return device_verified(d);
}

// Adds an accepted signature to the kept keys of this device, so that device_cross_signed finds it
// without waiting for the next key query. When the identity, the device or the signature is not
// there, nothing changes and the result is still success.
Status OlmMachine::State::keep_own_device_signature(const json& signatures, const json& response) {
  // An upload that succeeds as a whole can still list single refused signatures under "failures";
  // those are not kept.
  if (json_member(json_object_or_empty(json_object_or_empty(response, "failures"), user_id), device_id)) return {};
  auto own_identity = identities.find(user_id);
  auto u = devices.find(user_id);
  if (own_identity == identities.end() || !own_identity->second.identity.self_signing || u == devices.end()) return {};
  auto own = u->second.find(device_id);
  if (own == u->second.end()) return {};
  // Only the signature of the self-signing key the account publishes; it is checked like any other.
  const std::string key_id = "ed25519:" + own_identity->second.identity.self_signing->public_key;
  auto signature = json_string_view(signatures, key_id);
  if (!signature) return {};
  own->second.keys["signatures"][user_id][key_id] = std::string(*signature);
  return save_device(own->second);
}

// The order of the checks is the rule. A local decision wins over cross-signing: a blocked device
// stays unverified even when its trusted owner signed it, and a locally verified one needs no
// signature. Cross-signing decides only when local trust is unset.
bool OlmMachine::State::device_verified(const Device& d) const {
  if (d.user_id == user_id && d.device_id == device_id) return true;
  if (d.local_trust == LocalTrust::Blocked) return false;
  if (d.local_trust == LocalTrust::Verified) return true;
  return device_cross_signed(d) && identity_trusted(d.user_id);
}

// ---- Olm ----

Result<json> OlmMachine::State::signed_device_keys() const {
  IdentityKeys keys = account->identity_keys();
  json dk = {{"user_id", user_id},
             {"device_id", device_id},
             {"algorithms", {kOlmAlgorithm, kMegolmAlgorithm}},
             {"keys", {{"curve25519:" + device_id, keys.curve25519}, {"ed25519:" + device_id, keys.ed25519}}}};
  // The device signs its own keys with its ed25519 key, which lets others check that both keys
  // belong to one device.
  if (auto s = sign_json(dk, user_id, device_id, [this](std::string_view m) { return account->sign(m); }); !s)
    return std::unexpected(s.error());
  // Our own cross-signing signature, when we can make it, travels with the keys.
  auto it = cross_signing_private.find("self_signing");
  if (it != cross_signing_private.end()) {
    if (auto s = sign_json_with_seed(dk, user_id, it->second); !s) return std::unexpected(s.error());
  }
  return dk;
}

// Encrypts one event for one device, with sender, recipient and both signing keys inside the
// ciphertext. decrypt_to_device on the other side compares them, so a field left out here gets the
// message refused there. It does not start a session: without one the caller gets an error and has
// to claim a key first.
Result<json> OlmMachine::State::olm_encrypt(const Device& to, const std::string& type, const json& content) {
  auto it = olm_sessions.find(to.curve25519);
  if (it == olm_sessions.end() || it->second.empty())
    return fail("no Olm session with " + to.user_id + " " + to.device_id);
  IdentityKeys own = account->identity_keys();
  json plain = {{"type", type},
                {"content", content},
                {"sender", user_id},
                {"sender_device", device_id},
                {"keys", {{"ed25519", own.ed25519}}},
                {"recipient", to.user_id},
                {"recipient_keys", {{"ed25519", to.ed25519}}}};
  // The most recently created or used session is kept last.
  Session& session = *it->second.back();
  std::string text = plain.dump();
  OlmMessage m = session.encrypt(text);
  wipe(text);
  // Encrypting has advanced the session. The new state is saved before the ciphertext is handed
  // out, and when that fails the ciphertext is dropped.
  if (auto s = save_olm_session(to.curve25519, session); !s) return std::unexpected(s.error());
  return json{{"algorithm", kOlmAlgorithm},
              {"sender_key", own.curve25519},
              {"ciphertext", {{to.curve25519, {{"type", m.type}, {"body", m.body}}}}}};
}

// The path ends with the request id as the transaction id, and that id exists only after
// make_request, so the path is filled in second. A repeat under the same id lets the homeserver
// recognise the message.
OutgoingRequest OlmMachine::State::to_device_request(const std::string& type, const json& messages) {
  OutgoingRequest r = make_request(RequestKind::ToDevice, "PUT", "", {{"messages", messages}});
  r.path = url::path({"_matrix", "client", "v3", "sendToDevice", type, r.request_id});
  r.event_type = type;
  return r;
}

// Decrypts an Olm message and checks who sent it, in stages: check the shape, refuse replays, try
// the known sessions, start a new one for a pre-key message, compare the payload with the
// envelope, then store everything in one write. Until that write succeeds a refusal has to put
// sessions and account back as they were.
std::optional<ToDeviceEvent> OlmMachine::State::decrypt_to_device(const json& event, SyncOutcome& out) {
  const std::string sender = json_string(event, "sender");
  auto refuse = [&](const std::string& why) -> std::optional<ToDeviceEvent> {
    spdlog::warn("crypto: refused to-device message from {}: {}", sender, why);
    out.refused.push_back(why);
    return std::nullopt;
  };
  const json& content = json_object_or_empty(event, "content");
  if (json_string(content, "algorithm") != kOlmAlgorithm) return refuse("unsupported algorithm");
  const std::string sender_key = json_string(content, "sender_key");
  if (sender_key.empty()) return refuse("the Olm message names no sender key");
  IdentityKeys own = account->identity_keys();
  // The ciphertext is filed by recipient key, so a message without an entry for our curve25519 key
  // was meant for another device.
  const json* mine = json_object(json_object_or_empty(content, "ciphertext"), own.curve25519);
  if (!mine) return refuse("not encrypted for this device");
  auto message_type = json_int(*mine, "type");
  auto message_body = json_string_view(*mine, "body");
  if (!message_type || !message_body) return refuse("malformed Olm message");
  if (*message_type != 0 && *message_type != 1) return refuse("unknown Olm message type");
  OlmMessage message{static_cast<int>(*message_type), std::string(*message_body)};

  // Each ciphertext is taken once: a copy replayed later is refused before it touches a session.
  Bytes hash_input = to_bytes(sender_key);
  // The zero byte marks where the sender key ends. Without it, key "ab" with body "c" and key "a"
  // with body "bc" would give the same hash.
  hash_input.push_back(0);
  auto body_bytes = to_bytes(message.body);
  hash_input.insert(hash_input.end(), body_bytes.begin(), body_bytes.end());
  std::string message_hash = base64_encode(sha256(hash_input));
  if (seen_olm_messages.count(message_hash)) return refuse("replayed Olm message");

  std::string plaintext;
  Session* used = nullptr;
  std::string used_before;  // the session as it was, to put back when the message is refused
  std::unique_ptr<Session> created;
  // Looking the key up creates an empty list for an unknown sender. That is why the refusals below
  // erase the entry when the list is still empty, so that strangers' keys do not pile up. The
  // reference dies with that erase.
  auto& existing = olm_sessions[sender_key];
  for (auto& s : existing) {
    // A pre-key message names the session it belongs to, so the others are passed over. A normal
    // message does not, so the sessions are tried until one decrypts it.
    if (message.type == 0 && !s->matches_inbound(sender_key, message.body)) continue;
    // Taken before decrypting, because a successful decryption advances the session and the
    // payload is only checked later.
    std::string before = s->pickle(store->pickle_key());
    auto p = s->decrypt(message);
    if (p) {
      plaintext = std::move(*p);
      used = s.get();
      used_before = std::move(before);
      break;
    }
  }
  std::string account_before;
  if (!used) {
    // Only a pre-key message, type 0, carries what is needed to start a session; a normal one
    // without a fitting session ends here.
    if (message.type != 0) {
      if (existing.empty()) olm_sessions.erase(sender_key);
      return refuse("no Olm session decrypts this message");
    }
    // Creating the session removes the used one-time key from the account, so the account is
    // pickled first to make that reversible.
    account_before = account->pickle(store->pickle_key());
    auto s = Session::create_inbound(*account, sender_key, message.body);
    // create_inbound fails before it removes the one-time key, so the account needs no restoring
    // here, unlike below.
    if (!s) {
      if (existing.empty()) olm_sessions.erase(sender_key);
      return refuse(s.error().message);
    }
    created = std::make_unique<Session>(std::move(*s));
    auto p = created->decrypt(message);
    if (!p) {
      auto restored = Account::unpickle(account_before, store->pickle_key());
      if (restored) *account = std::move(*restored);
      if (existing.empty()) olm_sessions.erase(sender_key);
      return refuse(p.error().message);
    }
    plaintext = std::move(*p);
  }
  // A refused message changes nothing: a new session and the account's used one-time key are
  // dropped, and an existing session steps back to before the message.
  auto undo_new_session = [&]() {
    // The account is put back only when a session was created, as an existing session uses no
    // one-time key. Objects are restored in place, so pointers to them stay valid. The list may be
    // erased at the end, so a refusal has to follow directly.
    if (created) {
      auto restored = Account::unpickle(account_before, store->pickle_key());
      if (restored) *account = std::move(*restored);
    }
    if (used) {
      auto restored = Session::unpickle(used_before, store->pickle_key());
      if (restored) *used = std::move(*restored);
    }
    if (existing.empty()) olm_sessions.erase(sender_key);
  };

  auto plain = json::parse(plaintext, nullptr, false);
  wipe(plaintext);
  const std::string claimed_ed = json_string(json_object_or_empty(plain, "keys"), "ed25519");
  const std::string claimed_device = json_string(plain, "sender_device");
  // May be null, as a message can arrive before the sender's devices were queried. It is then
  // accepted without naming a sending device, and the checks that need dev are passed over.
  const Device* dev = device_by_curve_key(sender, sender_key);
  std::string why;
  // The first failing check gives the reason. The recipient check stops a message from being
  // passed on: if B encrypts A's payload again for C, the payload still names B and C refuses it.
  // The device checks tie the claimed id and signing key to the Olm key that was used.
  if (!plain.is_object() || !json_string_view(plain, "type"))
    why = "Olm payload is not an event";
  else if (json_string(plain, "sender") != sender)
    why = "Olm payload names another sender";
  else if (json_string(plain, "recipient") != user_id ||
           json_string(json_object_or_empty(plain, "recipient_keys"), "ed25519") != own.ed25519)
    why = "Olm payload is addressed to another device";
  else if (claimed_ed.empty())
    why = "Olm payload names no signing key";
  else if (const Device* named = find_device(sender, claimed_device); named && named->curve25519 != sender_key)
    why = "sender key does not belong to the sending device " + claimed_device;
  else if (dev && dev->ed25519 != claimed_ed)
    why = "claimed ed25519 key does not match the sending device";
  if (!why.empty()) {
    undo_new_session();
    return refuse(why);
  }

  // Accepted: keep the session and the account change, and remember the message. Memory follows the
  // store: when the write fails, the message is refused as if it never came.
  Session* kept = created ? created.get() : used;
  // The account, the session, the message hash and the prunings go in one write. Stored
  // separately, a crash between them could leave a session without its account change, or a
  // message that is accepted twice.
  std::vector<StoreWrite> writes;
  // The account changed only if a session was created from one of its one-time keys.
  if (created) writes.push_back({kinds::account, "account", account->pickle(store->pickle_key())});
  writes.push_back({kinds::olm_session, pair_key(sender_key, kept->id()),
                    json{{"sender_key", sender_key}, {"pickle", kept->pickle(store->pickle_key())}}.dump()});
  writes.push_back({kinds::olm_message, message_hash, std::to_string(now())});
  // Entered before pruning, so that the new entry counts towards the limit.
  seen_olm_messages[message_hash] = now();
  auto pruned = prune_olm_messages();
  writes.insert(writes.end(), pruned.begin(), pruned.end());
  if (auto s = store->write(writes); !s) {
    seen_olm_messages.erase(message_hash);
    undo_new_session();
    return refuse("could not store the Olm session: " + s.error().message);
  }
  if (created) {
    existing.push_back(std::move(created));
  } else {
    // The session that just worked goes last, so replies use it.
    auto it = std::find_if(existing.begin(), existing.end(), [&](auto& p) { return p.get() == used; });
    // Moves the used session to the end and keeps the order of the others: with A, B, C and B
    // used, the list becomes A, C, B. olm_encrypt takes the last one.
    std::rotate(it, it + 1, existing.end());
  }
  // A new session may make it possible to answer key requests that had to wait. The list is moved
  // out first, and the requests that still cannot be answered are put back. clear() gives the
  // moved-from list a defined empty state.
  if (!unanswered_key_requests.empty()) {
    auto waiting = std::move(unanswered_key_requests);
    unanswered_key_requests.clear();
    for (const auto& r : waiting)
      if (!answer_key_request(r)) unanswered_key_requests.push_back(r);
  }

  ToDeviceEvent e;
  e.sender = sender;
  e.encrypted = true;
  e.sender_key = sender_key;
  // Rebuilt from the fields that were checked, so other fields of the payload do not reach the
  // handlers.
  e.event = {{"type", json_string(plain, "type")}, {"sender", sender}, {"content", json_object_or_empty(plain, "content")}};
  e.event["keys"] = {{"curve25519", sender_key}, {"ed25519", claimed_ed}};
  // For an unknown device these two fields keep their defaults, so no device is claimed for the
  // event.
  if (dev) {
    e.sender_device = dev->device_id;
    e.sender_verified = device_verified(*dev);
  }
  return e;
}

// Takes in published identities and devices, and for each user writes the store before changing
// memory. A user who was asked about but is missing from both lists stays dirty and is queried
// again.
Status OlmMachine::State::handle_keys_query(const json& response) {
  const json& dk = json_object_or_empty(response, "device_keys");
  const json& masters = json_object_or_empty(response, "master_keys");
  // Builds the new identity record of a user without touching the kept one. Nullopt, for a missing
  // or rejected master key, leaves the old identity in place.
  auto parse_identity = [&](const std::string& user) -> std::optional<IdentityRecord> {
    const json* master_json = json_member(masters, user);
    if (!master_json) return std::nullopt;
    auto master = cross_signing_key_from_json(*master_json, user, "master");
    if (!master) {
      spdlog::warn("crypto: rejected master key of {}: {}", user, master.error().message);
      return std::nullopt;
    }
    IdentityRecord r;
    r.identity.user_id = user;
    r.identity.master = *master;
    // Earlier verification carries over only with the same master key. With another key
    // verified_master stays empty, so trust ends. identity_trusted still sees the old record here,
    // because the new one is put in place only after this returns.
    auto old = identities.find(user);
    if (old != identities.end() && old->second.identity.master.public_key == master->public_key) {
      r.verified_master = old->second.verified_master;
      r.changed_since_verified = old->second.changed_since_verified;
    } else if (old != identities.end() && user != user_id &&
               (old->second.changed_since_verified || identity_trusted(user))) {
      // A person this device trusted now publishes another master key: whoever holds it may not be
      // them. Kept until the user acknowledges it or verifies the new key.
      spdlog::warn("crypto: the master key of {} changed after it was verified", user);
      r.changed_since_verified = true;
    }
    // Both keys have to fit the new master key. One that does not is left out, so trust resting on
    // it is gone, while the rest of the identity is still taken.
    for (const auto& [field, usage] : {std::pair{"self_signing_keys", "self_signing"},
                                       std::pair{"user_signing_keys", "user_signing"}}) {
      const json* key = json_member(json_object_or_empty(response, field), user);
      if (!key) continue;
      auto k = cross_signing_key_from_json(*key, user, usage, master->public_key);
      if (!k) {
        spdlog::warn("crypto: rejected {} key of {}: {}", usage, user, k.error().message);
        continue;
      }
      (std::string(usage) == "self_signing" ? r.identity.self_signing : r.identity.user_signing) = *k;
    }
    return r;
  };

  std::set<std::string> users;
  // A user can have devices without cross-signing keys or the other way round, so the names come
  // from both lists and the set removes doubles.
  for (auto it = dk.begin(); it != dk.end(); ++it) users.insert(it.key());
  for (auto it = masters.begin(); it != masters.end(); ++it) users.insert(it.key());

  // Each user's keys are taken alone: one user's broken keys leave the others'.
  Status stored = {};
  for (const auto& user : users) {
    // A return inside the lambda ends the work for this user only. A failed store write is carried
    // out through stored, which ends the whole loop below.
    handle_alone("the published keys", user, [&] {
      if (auto r = parse_identity(user)) {
        if (auto s = save_identity(*r); !s) {
          stored = s;
          return;
        }
        identities[user] = *r;
      }
      const json* user_devices = json_object(dk, user);
      if (!user_devices) return;
      // Collects the complete new device list, which then replaces the old one; a known device
      // that is not in it counts as logged out.
      std::map<std::string, Device> fresh;
      for (auto it = user_devices->begin(); it != user_devices->end(); ++it) {
        auto d = device_from_keys(*it, user, it.key());
        if (!d) {
          spdlog::warn("crypto: rejected device keys: {}", d.error().text());
          continue;
        }
        if (const Device* old = find_device(user, it.key())) {
          // The keys first seen for a device id stay valid. A new pair under the same id is not
          // taken over, as it would inherit the trust given to the old one.
          if (old->ed25519 != d->ed25519 || old->curve25519 != d->curve25519) {
            spdlog::warn("crypto: device {} of {} changed its identity keys; keeping the known ones", it.key(), user);
            fresh[it.key()] = *old;
            continue;
          }
          // Local trust is not part of the published keys, so it has to be carried over from the
          // known device.
          d->local_trust = old->local_trust;
        }
        // What the homeserver lists as this device has to carry the signing key of our own
        // account.
        if (user == user_id && it.key() == device_id && d->ed25519 != account->identity_keys().ed25519) {
          spdlog::warn("crypto: the homeserver lists other keys for this device; ignored");
          continue;
        }
        fresh[it.key()] = *d;
      }
      // Deletions, new records and the clean mark go in one write. If it fails, the stored
      // tracking still says dirty and memory is unchanged, so the user is queried again.
      std::vector<StoreWrite> writes;
      for (const auto& [id, d] : devices[user])
        if (!fresh.count(id)) writes.push_back({kinds::device, pair_key(user, id), std::nullopt});
      for (const auto& [id, d] : fresh)
        writes.push_back({kinds::device, pair_key(user, id),
                          json{{"keys", d.keys}, {"local_trust", trust_name(d.local_trust)}}.dump()});
      if (tracked.count(user)) writes.push_back({kinds::tracked, user, "clean"});
      if (auto s = store->write(writes); !s) {
        stored = s;
        return;
      }
      if (tracked.count(user)) tracked[user] = false;
      devices[user] = std::move(fresh);
    });
    if (!stored) return stored;
  }
  return {};
}

// Starts an outbound Olm session with each claimed one-time key that passes the checks. A device
// that is unknown, returned no key or fails a check is skipped; a failed store write ends the work
// with an error.
Status OlmMachine::State::handle_keys_claim(const json& response) {
  const json& otks = json_object_or_empty(response, "one_time_keys");
  for (auto u = otks.begin(); u != otks.end(); ++u) {
    if (!u->is_object()) continue;
    for (auto d = u->begin(); d != u->end(); ++d) {
      const Device* dev = find_device(u.key(), d.key());
      if (!dev || !d->is_object() || d->empty()) continue;
      // One key is enough for a session, so only the first entry of a device is used.
      auto key_entry = d->begin();
      if (key_entry.key().rfind("signed_curve25519:", 0) != 0 || !key_entry->is_object()) continue;
      // The signature is checked with the key already known for the device, so the homeserver
      // cannot slip in a key of its own.
      auto ok = verify_json_signature(*key_entry, u.key(), d.key(), dev->ed25519);
      if (!ok) {
        spdlog::warn("crypto: rejected one-time key of {} {}: {}", u.key(), d.key(), ok.error().message);
        continue;
      }
      auto s = Session::create_outbound(*account, dev->curve25519, json_string(*key_entry, "key"));
      if (!s) {
        spdlog::warn("crypto: could not start an Olm session with {} {}: {}", u.key(), d.key(), s.error().message);
        continue;
      }
      if (auto st = save_olm_session(dev->curve25519, *s); !st) return st;
      // Saved first, then added at the end of the list, where olm_encrypt picks its session.
      olm_sessions[dev->curve25519].push_back(std::make_unique<Session>(std::move(*s)));
    }
  }
  // The new sessions may reach devices whose key requests were waiting, so those are tried again,
  // as after an accepted message.
  auto waiting = std::move(unanswered_key_requests);
  unanswered_key_requests.clear();
  for (const auto& r : waiting)
    if (!answer_key_request(r)) unanswered_key_requests.push_back(r);
  return {};
}

// ---- OlmMachine ----

OlmMachine::OlmMachine(std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defined here because destroying the State behind the pointer needs its full type.
OlmMachine::~OlmMachine() = default;

// Tells whose store this is without loading a machine. An error means the store or the owner
// record could not be read; a success with an empty optional means that no owner has been written
// yet.
Result<std::optional<std::pair<std::string, std::string>>> OlmMachine::store_owner(const std::filesystem::path& store_path,
                                                                                  const Bytes& store_key) {
  auto store = CryptoStore::open(store_path, store_key);
  if (!store) return std::unexpected(store.error());
  auto owner = (*store)->get(kinds::account, "owner");
  if (!owner) return std::unexpected(owner.error());
  if (!*owner) return std::optional<std::pair<std::string, std::string>>{};
  auto pair = string_pair(json::parse(**owner, nullptr, false));
  if (!pair) return fail("the crypto store's owner is unreadable");
  return std::optional<std::pair<std::string, std::string>>{std::move(*pair)};
}

// Opens the store, settles whom it belongs to, loads the state and makes sure our own user is
// tracked.
Result<std::unique_ptr<OlmMachine>> OlmMachine::open(const std::string& user_id, const std::string& device_id,
                                                     const std::filesystem::path& store_path, const Bytes& store_key,
                                                     Clock clock) {
  auto store = CryptoStore::open(store_path, store_key);
  if (!store) return std::unexpected(store.error());
  auto state = std::make_unique<State>();
  state->user_id = user_id;
  state->device_id = device_id;
  // A caller can pass its own clock; without one the system time is used.
  state->clock = clock ? std::move(clock) : Clock(system_now);
  state->store = std::move(*store);
  // The owner is compared before anything is loaded, so one device's account cannot run under
  // another's name. A new store is claimed first, before load creates an account in it.
  auto owner = state->store->get(kinds::account, "owner");
  if (!owner) return std::unexpected(owner.error());
  if (*owner && **owner != pair_key(user_id, device_id))
    return fail("the crypto store belongs to another user or device");
  if (!*owner) {
    if (auto s = state->store->put(kinds::account, "owner", pair_key(user_id, device_id)); !s)
      return std::unexpected(s.error());
  }
  if (auto s = state->load(); !s) return std::unexpected(s.error().context("could not load the crypto store"));
  // Our own devices and identity are needed for trust decisions, so our user is tracked from the
  // start, marked dirty for the first key query.
  if (!state->tracked.count(user_id)) {
    state->tracked[user_id] = true;
    state->keep_tracked(user_id, true);
  }
  return std::unique_ptr<OlmMachine>(new OlmMachine(std::move(state)));
}

const std::string& OlmMachine::user_id() const { return s_->user_id; }
const std::string& OlmMachine::device_id() const { return s_->device_id; }
IdentityKeys OlmMachine::identity_keys() const { return s_->account->identity_keys(); }

// The presence of the record is the answer and its value is not read. A read error is returned as
// such, so that it is not taken for "not encrypted".
Result<bool> OlmMachine::room_seen_encrypted(const std::string& room_id) const {
  auto kept = s_->store->get(kinds::encrypted_room, room_id);
  if (!kept) return std::unexpected(kept.error());
  return kept->has_value();
}

Status OlmMachine::remember_room_encrypted(const std::string& room_id) {
  return s_->store->put(kinds::encrypted_room, room_id, "1");
}

Result<std::vector<std::string>> OlmMachine::rooms_seen_encrypted() const {
  auto kept = s_->store->list(kinds::encrypted_room);
  if (!kept) return std::unexpected(kept.error());
  std::vector<std::string> out;
  out.reserve(kept->size());
  for (auto& [room_id, value] : *kept) out.push_back(std::move(room_id));
  return out;
}

// Only users who are new here are marked dirty. Those already tracked keep their state, so calling
// this again with the same list causes no further queries.
void OlmMachine::update_tracked_users(const std::vector<std::string>& users) {
  for (const auto& u : users) {
    if (s_->tracked.count(u)) continue;
    s_->tracked[u] = true;
    s_->keep_tracked(u, true);
  }
}

// Applies the list changes and key counts first, then the to-device events in the order they came.
// A user both changed and left ends up untracked, because the left list is handled second. Our own
// user is never dropped.
SyncOutcome OlmMachine::receive_sync_changes(const SyncChanges& changes) {
  SyncOutcome out;
  for (const auto& u : changes.changed_users) {
    if (!s_->tracked.count(u)) continue;
    s_->tracked[u] = true;
    s_->keep_tracked(u, true);
  }
  for (const auto& u : changes.left_users) {
    if (u == s_->user_id || !s_->tracked.count(u)) continue;
    s_->tracked.erase(u);
    // Left in the store, the user is only tracked again after a restart: one key query too many.
    if (auto s = s_->store->write({{kinds::tracked, u, std::nullopt}}); !s)
      spdlog::warn("crypto: could not stop tracking {}: {}", u, s.error().text());
  }
  // The counts are replaced as a whole: a key type missing from this sync has no known count
  // afterwards.
  s_->otk_counts = changes.one_time_key_counts;
  // The list names the fallback keys still unused. If ours is missing it has been used and
  // key_upload makes another; if the list itself is absent, the earlier answer stands.
  if (changes.unused_fallback_key_types) {
    const auto& types = *changes.unused_fallback_key_types;
    s_->fallback_needed = std::find(types.begin(), types.end(), "signed_curve25519") == types.end();
  }

  // Each event is handled alone: one that cannot be handled is logged and skipped, and the others
  // of the batch still are.
  for (const auto& event : changes.to_device_events) {
    auto type = json_string_view(event, "type");
    auto sender = json_string_view(event, "sender");
    if (!type || !sender) {
      spdlog::debug("crypto: skipped a to-device event without a type or sender");
      out.refused.push_back("to-device event without a type or sender");
      continue;
    }
    // handle_alone answers false when the handler could not finish, and the event is then reported
    // as refused.
    if (!handle_alone(*type, *sender, [&] { s_->receive_to_device(event, out); }))
      out.refused.push_back("could not handle " + std::string(*type));
  }
  return out;
}

// Splits encrypted from plain events. An encrypted one goes on only if decrypt_to_device accepts
// it, and a refusal is already noted in the outcome by then.
void OlmMachine::State::receive_to_device(const json& event, SyncOutcome& out) {
  const std::string type = json_string(event, "type");
  if (type == "m.room.encrypted") {
    if (auto e = decrypt_to_device(event, out)) handle_decrypted(*e, out);
    return;
  }
  ToDeviceEvent e;
  e.sender = json_string(event, "sender");
  e.event = {{"type", type}, {"sender", e.sender}, {"content", json_object_or_empty(event, "content")}};
  // Keys and secrets count only when Olm shows which device sent them. In the clear anyone could
  // have written them, the homeserver included, so they are refused.
  if (type == "m.room_key" || type == "m.forwarded_room_key" || type == "m.secret.send") {
    spdlog::warn("crypto: refused unencrypted {} from {}", type, e.sender);
    out.refused.push_back("unencrypted " + type);
    return;
  }
  handle_decrypted(e, out);
}

// Passes an event to the handler for its type and then reports it to the caller, also when no
// handler fits. Despite the name it also gets plain events, so handlers that care have to look at
// e.encrypted.
void OlmMachine::State::handle_decrypted(const ToDeviceEvent& e, SyncOutcome& out) {
  const std::string type = json_string(e.event, "type");
  const json& content = json_object_or_empty(e.event, "content");
  if (type == "m.room_key") {
    handle_room_key(e, out);
  } else if (type == "m.forwarded_room_key") {
    handle_forwarded_room_key(e, out);
  } else if (type == "m.room_key.withheld") {
    auto room = json_string_view(content, "room_id");
    auto session = json_string_view(content, "session_id");
    // Filed by room and session, so a later notice replaces an earlier one. For an encrypted
    // notice the sender key is the one Olm proved; for a plain one it is only what the content
    // claims.
    if (room && session)
      withheld[{std::string(*room), std::string(*session)}] = {json_string(content, "code"), e.sender,
                                                               e.encrypted ? e.sender_key : json_string(content, "sender_key")};
    else
      spdlog::debug("crypto: ignored a withheld notice from {} that names no room or session", e.sender);
  } else if (type == "m.room_key_request") {
    handle_key_request(e.event);
  } else if (type == "m.secret.request") {
    handle_secret_request(e.event);
  } else if (type == "m.secret.send") {
    handle_secret_send(e);
  } else if (type.rfind("m.key.verification.", 0) == 0) {
    handle_verification_event(type, e.sender, content, std::nullopt, &out);
  }
  out.to_device.push_back(e);
}

// The upload of this device's keys and of new one-time and fallback keys, when any is due. The
// account holding their private parts is saved before the request exists: a key the homeserver
// hands to a peer can always be read here, also after a restart. A failed save or signature is the
// error, and the keys stay unpublished in the account for the next try (no more are made then).
Result<std::optional<OutgoingRequest>> OlmMachine::State::key_upload() {
  json body = json::object();
  if (!device_keys_published) {
    auto keys = signed_device_keys();
    if (!keys) return std::unexpected(keys.error().context("could not sign this device's keys"));
    body["device_keys"] = std::move(*keys);
  }
  auto count_it = otk_counts.find("signed_curve25519");
  // Aims for half of what the account can hold, which leaves room for keys handed out but not yet
  // used. With a maximum of 100, 20 on the homeserver and 10 waiting, the target is 50 and 20 more
  // are made.
  const std::size_t target = account->max_one_time_keys() / 2;
  const std::size_t have = count_it == otk_counts.end() ? 0 : static_cast<std::size_t>(std::max(0, count_it->second));
  // Keys made for an upload that did not go out still wait in the account.
  const std::size_t waiting = json_object_or_empty(account->one_time_keys(), "curve25519").size();
  // Without any count yet, a fresh device publishes its first batch along with its device keys.
  const bool counts_known = count_it != otk_counts.end() || !device_keys_published;
  if (counts_known && have + waiting < target) account->generate_one_time_keys(target - have - waiting);
  if (fallback_needed || !device_keys_published) {
    // A fallback key that was made but not yet published is used again; making another would push
    // it out without need.
    if (json_object_or_empty(account->unpublished_fallback_key(), "curve25519").empty()) account->generate_fallback_key();
  }
  // Starts as success and keeps the first signing error. The loops below run on, and the check
  // after them stops the upload before anything is sent.
  Status signed_all;
  auto sign = [&](json key_obj) {
    if (auto st = sign_json(key_obj, user_id, device_id, [&](std::string_view m) { return account->sign(m); }); !st && signed_all)
      signed_all = std::unexpected(st.error());
    return key_obj;
  };
  json otks = json::object();
  const json new_keys = json_object_or_empty(account->one_time_keys(), "curve25519");
  // The signature is what a claiming device checks before it starts a session, as
  // handle_keys_claim does here. The fallback mark is added before signing, so the signature
  // covers it.
  for (auto& [id, key] : new_keys.items()) otks["signed_curve25519:" + id] = sign({{"key", key}});
  json fallback = json::object();
  const json new_fallback = json_object_or_empty(account->unpublished_fallback_key(), "curve25519");
  for (auto& [id, key] : new_fallback.items()) fallback["signed_curve25519:" + id] = sign({{"key", key}, {"fallback", true}});
  if (!signed_all) return std::unexpected(signed_all.error().context("could not sign the new one-time keys"));
  if (!otks.empty()) body["one_time_keys"] = otks;
  if (!fallback.empty()) body["fallback_keys"] = fallback;
  // Nothing is due, so there is no request and the in-flight flag stays unset.
  if (body.empty()) return std::optional<OutgoingRequest>();
  if (auto saved = save_account(); !saved)
    return std::unexpected(saved.error().context("could not save the device's new keys"));
  // A key the homeserver hands to a peer must be readable here after a power cut too.
  if (auto durable = store->make_durable(); !durable)
    return std::unexpected(durable.error().context("could not save the device's new keys"));
  // Holds back further uploads until this one is reported as sent or failed. Two at once would
  // both carry the same unpublished keys.
  upload_in_flight = true;
  OutgoingRequest request = track(make_request(RequestKind::KeysUpload, "POST", "/_matrix/client/v3/keys/upload", body));
  // Remembers whether the device keys were in this upload, so that its answer marks them as
  // published only then.
  pending[request.request_id].extra = {{"device_keys", body.contains("device_keys")}};
  // The count is out of date once new keys go out. While it is unknown no further one-time keys
  // are made; the answer or the next sync brings a new one.
  otk_counts.erase("signed_curve25519");
  fallback_needed = false;
  return std::optional<OutgoingRequest>(std::move(request));
}

std::optional<Error> OlmMachine::key_upload_held_back() const { return s_->upload_held_back; }

Status OlmMachine::make_durable() { return s_->store->make_durable(); }

// Collects what is due now and records it in pending. Calling it again does not repeat a request
// in flight: uploads and queries are held back by their flags, and queued requests leave the queue
// as they are handed out.
std::vector<OutgoingRequest> OlmMachine::outgoing_requests() {
  std::vector<OutgoingRequest> out;
  auto& s = *s_;
  for (auto& r : s.check_timeouts()) s.enqueue(std::move(r));

  if (!s.upload_in_flight) {
    // A failed upload does not stop the other requests. The reason is kept for
    // key_upload_held_back and cleared by the next try that succeeds, even if nothing was due.
    if (auto held = s.key_upload()) {
      s.upload_held_back.reset();
      if (*held) out.push_back(std::move(**held));
    } else {
      // Nothing goes out that this device could not read back: the keys stay unpublished and the
      // next call tries again.
      spdlog::warn("crypto: held the key upload back: {}", held.error().text());
      s.upload_held_back = held.error();
    }
  }

  // The dirty users go into one query. An empty device list asks for all devices of that user.
  // Users stay dirty until the answer is stored, so a failed query is made again.
  if (!s.query_in_flight) {
    json users = json::object();
    for (const auto& [u, dirty] : s.tracked)
      if (dirty) users[u] = json::array();
    if (!users.empty()) {
      s.query_in_flight = true;
      out.push_back(s.track(
          s.make_request(RequestKind::KeysQuery, "POST", "/_matrix/client/v3/keys/query", {{"device_keys", users}})));
    }
  }

  if (auto b = s.backup_upload()) out.push_back(std::move(*b));  // already waiting with its session list

  // Queued requests are tracked only as they leave, so pending does not hold requests the caller
  // has not seen.
  while (!s.queue.empty()) {
    out.push_back(s.track(std::move(s.queue.front())));
    s.queue.pop_front();
  }
  return out;
}

// Applies the homeserver's answer according to what the request was for. The entry leaves pending
// before the work starts, so a second report of the same id fails and does not apply the answer
// twice.
Status OlmMachine::mark_request_as_sent(const std::string& request_id, const json& response) {
  auto& s = *s_;
  auto it = s.pending.find(request_id);
  if (it == s.pending.end()) return fail("no request " + request_id + " is waiting for an answer");
  PendingRequest p = std::move(it->second);
  s.pending.erase(it);
  switch (p.kind) {
    case RequestKind::KeysUpload: {
      s.upload_in_flight = false;
      // From here the account no longer lists these keys as unpublished, so they are not uploaded
      // again. The change is saved below.
      s.account->mark_keys_as_published();
      if (json_bool_or(p.extra, "device_keys", false)) s.device_keys_published = true;
      // The homeserver's numbers are forced into the range of int: -5 becomes 0 and 3000000000
      // becomes 2147483647. Entries that are no integer are passed over.
      const json& counts = json_object_or_empty(response, "one_time_key_counts");
      for (auto it = counts.begin(); it != counts.end(); ++it)
        if (auto n = json_int(counts, it.key()))
          s.otk_counts[it.key()] = static_cast<int>(std::clamp<std::int64_t>(*n, 0, std::numeric_limits<int>::max()));
      return s.save_account();
    }
    case RequestKind::KeysQuery:
      s.query_in_flight = false;
      return s.handle_keys_query(response);
    case RequestKind::KeysClaim:
      return s.handle_keys_claim(response);
    case RequestKind::SigningKeysUpload: {
      // Without waiting keys there is nothing to take over, so the answer is accepted without
      // effect.
      if (s.pending_cross_signing.empty()) return {};
      s.cross_signing_private = std::move(s.pending_cross_signing);
      s.pending_cross_signing.clear();
      IdentityRecord r;
      r.identity.user_id = s.user_id;
      const json& pub = s.pending_cross_signing_public;
      // The public parts come from the ones kept when the keys were made, as the answer does not
      // repeat them. They go through the same reading as keys of other users.
      auto master = cross_signing_key_from_json(json_object_or_empty(pub, "master_key"), s.user_id, "master");
      if (!master) return std::unexpected(master.error());
      auto self_signing = cross_signing_key_from_json(json_object_or_empty(pub, "self_signing_key"), s.user_id,
                                                      "self_signing", master->public_key);
      auto user_signing = cross_signing_key_from_json(json_object_or_empty(pub, "user_signing_key"), s.user_id,
                                                      "user_signing", master->public_key);
      if (!self_signing) return std::unexpected(self_signing.error());
      if (!user_signing) return std::unexpected(user_signing.error());
      r.identity.master = *master;
      r.identity.self_signing = *self_signing;
      r.identity.user_signing = *user_signing;
      // We made this master key ourselves, so it counts as verified at once.
      r.verified_master = master->public_key;
      s.identities[s.user_id] = r;
      if (auto st = s.save_identity(r); !st) return st;
      return s.save_private_keys();
    }
    case RequestKind::RoomMessage: {
      // An in-room verification request is named by the event id the homeserver gave it.
      auto event_id = json_string_view(response, "event_id");
      auto user = json_string_view(p.extra, "flow_for_user");
      auto flow_id = json_string_view(p.extra, "flow_id");
      if (event_id && user && flow_id) {
        auto key = std::pair{std::string(*user), std::string(*flow_id)};
        auto f = s.flows.find(key);
        if (f != s.flows.end()) {
          // The flow is taken out before its entry is erased, then filed again under the event id.
          // The other side refers to the request by that id, so its next events would not be found
          // under the old one.
          Flow flow = std::move(f->second);
          s.flows.erase(f);
          flow.flow_id = std::string(*event_id);
          s.flows[{key.first, flow.flow_id}] = std::move(flow);
        }
      }
      return {};
    }
    case RequestKind::SignatureUpload:
      if (const json* own = json_member(p.extra, "own_device_signatures")) return s.keep_own_device_signature(*own, response);
      return {};
    case RequestKind::BackupCreate: {
      auto version = json_optional_string(response, "version");
      if (!s.pending_backup_key || !version) return fail("the backup version was not created");
      // A moved-from optional still counts as filled, so it is reset explicitly; otherwise a later
      // answer would find a pending key that is empty.
      s.backup_key = std::move(s.pending_backup_key);
      s.pending_backup_key.reset();
      // Every session waits for the new version, as none is marked with it yet.
      s.backup_version = std::move(version);
      return s.save_backup();
    }
    case RequestKind::BackupUpload:
      s.backup_upload_in_flight = false;
      return s.mark_backed_up(p.extra);
    case RequestKind::AccountData: {
      // The storage key of a new recovery is kept once the account names it its default key.
      auto made_default = json_string_view(p.extra, "default_storage_key");
      // Only an upload that made the waiting key the default makes it the held one. Other account
      // data, or a key replaced in the meantime, changes nothing.
      if (!made_default || !s.pending_storage_key || s.pending_storage_key->key_id != *made_default) return {};
      if (s.storage_key) wipe(s.storage_key->key);
      s.storage_key = std::move(s.pending_storage_key);
      s.pending_storage_key.reset();
      return s.save_storage_key();
    }
    case RequestKind::BackupDownload:
      return s.import_backup(response, json_optional_string(p.extra, "room_id"), json_string(p.extra, "version"));
    default:
      return {};
  }
}

// Hands over what was gathered outside a sync and leaves an empty outcome behind, so it is
// reported once.
SyncOutcome OlmMachine::take_background_outcome() { return std::exchange(s_->background, SyncOutcome{}); }

// Forgets the request and, for the kinds with an in-flight flag, clears it so that
// outgoing_requests can build a fresh one. Other kinds are not queued again here. An unknown id is
// ignored.
void OlmMachine::mark_request_as_failed(const std::string& request_id) {
  auto it = s_->pending.find(request_id);
  if (it == s_->pending.end()) return;
  switch (it->second.kind) {
    case RequestKind::KeysUpload: s_->upload_in_flight = false; break;
    case RequestKind::KeysQuery: s_->query_in_flight = false; break;
    case RequestKind::BackupUpload: s_->backup_upload_in_flight = false; break;
    default: break;
  }
  s_->pending.erase(it);
}

// Asks for a one-time key for each known device of these users that has no Olm session yet. This
// device itself and blocked devices are left out. Users whose devices are not known add nothing,
// so their keys have to be queried first; nullopt means there is nothing to claim.
std::optional<OutgoingRequest> OlmMachine::get_missing_sessions(const std::vector<std::string>& users) {
  json wanted = json::object();
  for (const auto& u : users) {
    auto it = s_->devices.find(u);
    if (it == s_->devices.end()) continue;
    for (const auto& [id, d] : it->second) {
      if (u == s_->user_id && id == s_->device_id) continue;
      if (d.local_trust == LocalTrust::Blocked || s_->has_olm_session(d)) continue;
      wanted[u][id] = "signed_curve25519";
    }
  }
  if (wanted.empty()) return std::nullopt;
  return s_->track(
      s_->make_request(RequestKind::KeysClaim, "POST", "/_matrix/client/v3/keys/claim", {{"one_time_keys", wanted}}));
}

// Needs a known device and an Olm session with it, which get_missing_sessions and its answer
// provide. The result is already tracked, so the caller sends it and reports back.
Result<OutgoingRequest> OlmMachine::encrypt_to_device(const std::string& user_id, const std::string& device_id,
                                                      const std::string& event_type, const json& content) {
  const Device* d = s_->find_device(user_id, device_id);
  if (!d) return fail("recipient device has no Matrix encryption identity");
  auto encrypted = s_->olm_encrypt(*d, event_type, content);
  if (!encrypted) return std::unexpected(encrypted.error());
  // The session's step is on the disk before its message leaves, so no step is ever taken twice.
  if (auto durable = s_->store->make_durable(); !durable) return std::unexpected(durable.error());
  return s_->track(s_->to_device_request("m.room.encrypted", {{user_id, {{device_id, *encrypted}}}}));
}

// Returns a copy with two answers: whether to show the device as verified, and whether its owner
// signed it. They can differ, for example when the owner signed it but is not trusted here.
std::optional<DeviceInfo> OlmMachine::device(const std::string& user_id, const std::string& device_id) const {
  const Device* d = s_->find_device(user_id, device_id);
  if (!d) return std::nullopt;
  return DeviceInfo{*d, s_->device_shown_verified(*d), s_->device_cross_signed(*d)};
}

std::vector<DeviceInfo> OlmMachine::devices(const std::string& user_id) const {
  std::vector<DeviceInfo> out;
  auto it = s_->devices.find(user_id);
  if (it == s_->devices.end()) return out;
  for (const auto& [id, d] : it->second) out.push_back({d, s_->device_shown_verified(d), s_->device_cross_signed(d)});
  return out;
}

Status OlmMachine::set_local_trust(const std::string& user_id, const std::string& device_id, LocalTrust trust) {
  auto u = s_->devices.find(user_id);
  // Checked first because the lookup by [] below would otherwise create an empty device under the
  // unknown id.
  if (u == s_->devices.end() || !u->second.count(device_id)) return fail("unknown device " + device_id);
  u->second[device_id].local_trust = trust;
  return s_->save_device(u->second[device_id]);
}

std::optional<UserIdentity> OlmMachine::user_identity(const std::string& user_id) const {
  auto it = s_->identities.find(user_id);
  if (it == s_->identities.end()) return std::nullopt;
  return it->second.identity;
}

bool OlmMachine::is_user_verified(const std::string& user_id) const { return s_->identity_trusted(user_id); }

// The flag alone is not enough. Once the new master key is trusted, by verification or by our
// signature, there is nothing left to warn about even if the flag is still set.
bool OlmMachine::identity_changed(const std::string& user_id) const {
  auto it = s_->identities.find(user_id);
  return it != s_->identities.end() && it->second.changed_since_verified && !s_->identity_trusted(user_id);
}

std::vector<std::string> OlmMachine::changed_identities() const {
  std::vector<std::string> out;
  for (const auto& [user, record] : s_->identities)
    if (identity_changed(user)) out.push_back(user);
  return out;
}

// Ends the warning without trusting the new key, since verified_master stays as it is. A copy is
// changed and saved first, so a failed write leaves the warning in place. With nothing to
// acknowledge the result is success.
Status OlmMachine::acknowledge_identity_change(const std::string& user_id) {
  auto it = s_->identities.find(user_id);
  if (it == s_->identities.end() || !it->second.changed_since_verified) return {};
  IdentityRecord record = it->second;
  record.changed_since_verified = false;
  if (auto s = s_->save_identity(record); !s) return s;
  it->second = std::move(record);
  return {};
}

// Judges the device behind a room key by the keys that came with it. Verified means here that the
// device's owner vouched for it by cross-signing, or that it was verified locally; whether the
// owner is trusted is a separate question for is_user_verified.
SenderDevice OlmMachine::sender_device(const std::string& sender, const std::string& sender_key,
                                       const std::string& claimed_ed25519) const {
  if (sender_key.empty()) return SenderDevice::Unknown;
  // This device is recognised by its own account, so the answer does not depend on its keys having
  // been queried yet.
  if (sender == s_->user_id && sender_key == s_->account->identity_keys().curve25519)
    return claimed_ed25519.empty() || claimed_ed25519 == s_->account->identity_keys().ed25519 ? SenderDevice::VerifiedByOwner
                                                                                             : SenderDevice::Mismatched;
  if (const Device* d = s_->device_by_curve_key(sender, sender_key)) {
    // An empty claim is not a contradiction; only a signing key that differs from the known one
    // is.
    if (!claimed_ed25519.empty() && d->ed25519 != claimed_ed25519) return SenderDevice::Mismatched;
    if (d->user_id == s_->user_id && d->device_id == s_->device_id) return SenderDevice::VerifiedByOwner;
    if (d->local_trust == LocalTrust::Verified || s_->device_cross_signed(*d)) return SenderDevice::VerifiedByOwner;
    return SenderDevice::NotVerifiedByOwner;
  }
  // The room key came from a device of another user, or from a device of the sender whose
  // signing key is the one claimed but whose other key is not.
  for (const auto& [user, devices] : s_->devices)
    for (const auto& [id, d] : devices) {
      // The same curve25519 key under another user means the event names the wrong sender: if the
      // key belongs to a device of B and the sender is given as A, the result is Mismatched and
      // not Unknown.
      if (user != sender && d.curve25519 == sender_key) return SenderDevice::Mismatched;
      if (user == sender && !claimed_ed25519.empty() && d.ed25519 == claimed_ed25519) return SenderDevice::Mismatched;
    }
  return SenderDevice::Unknown;
}

// "Unknown" means that no cross-signing identity of our own has been seen yet. With one, the full
// chain of own_device_cross_verified decides between the other two.
std::string OlmMachine::own_verification_state() const {
  auto it = s_->identities.find(s_->user_id);
  if (it == s_->identities.end()) return "Unknown";
  return s_->own_device_cross_verified() ? "Verified" : "Unverified";
}

}  // namespace mx::crypto
