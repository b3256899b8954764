// End-to-end encryption plumbing: device and one-time keys, cross-signing keys and signatures,
// to-device messages, and server-side key backup. The server stores and relays; it never decrypts.
#include "homeserver.h"

namespace ths {

namespace {

// Counts what /keys/claim can still hand out as one-time keys, per algorithm. Fallback rows are
// left out, so uploading a fallback key does not raise the count.
json otk_counts(Homeserver& hs, const std::string& user, const std::string& device) {
  json counts = json::object();
  for (const auto& row : hs.db.all("SELECT algorithm, COUNT(*) FROM one_time_keys WHERE user_id=? AND device_id=? AND "
                                   "fallback=0 AND used=0 GROUP BY algorithm",
                                   user, device))
    counts[row.text(0)] = row.integer(1);
  // GROUP BY yields no row for an algorithm with no keys left, so the zero has to be put in by
  // hand; without it a client that has run out would see no entry instead of 0.
  if (!counts.contains("signed_curve25519")) counts["signed_curve25519"] = 0;
  return counts;
}

// "signed_curve25519:AAAB" gives "signed_curve25519". Without a colon, find returns npos and the
// whole id comes back, so /keys/upload checks for the colon before it calls this.
std::string algorithm_of(const std::string& key_id) { return key_id.substr(0, key_id.find(':')); }

// The `type` values used here are "master", "self_signing" and "user_signing". A user who has not
// uploaded that key gives nullopt, which callers must tell apart from a stored key.
std::optional<json> cross_signing_key(Homeserver& hs, const std::string& user, const std::string& type) {
  auto row = hs.db.one("SELECT key FROM cross_signing_keys WHERE user_id=? AND key_type=?", user, type);
  if (!row) return std::nullopt;
  return json::parse(row->text(0));
}

// Copies signatures one by one into target["signatures"][signer][key id], creating the levels that
// are missing. Entries under other ids stay, and an entry with the same signer and key id is
// overwritten by the one from `signed_object`. Nothing but "signatures" is taken over, so this
// cannot change the key material in `target`. Input without a signatures object is a no-op.
void merge_signatures(json& target, const json& signed_object) {
  if (!signed_object.contains("signatures") || !signed_object["signatures"].is_object()) return;
  for (auto& [signer, sigs] : signed_object["signatures"].items())
    if (sigs.is_object())
      for (auto& [kid, sig] : sigs.items()) target["signatures"][signer][kid] = sig;
}

// Backup helpers.
struct Backup {
  // Counts up from 1 for each user. It goes to clients as a decimal string, and requests name it
  // as one.
  int64_t version;
  std::string algorithm;
  json auth_data;
  // Rises by one for each request that changed the stored keys, not for each key, so clients can
  // compare it to see whether the backup moved.
  int64_t etag;
};

// Without a version this finds the current backup, which is the highest one not deleted: with 1, 2
// and 3 stored and 3 deleted, that is 2. With a version it finds just that one, and text that is
// not a number gives nullopt like an unknown version, which callers answer with 404.
std::optional<Backup> backup(Homeserver& hs, const std::string& user, std::optional<std::string> version) {
  std::optional<Row> row;
  if (version) {
    char* end = nullptr;
    long long v = std::strtoll(version->c_str(), &end, 10);
    // "3" parses to the end of the text; "3a" stops at the 'a' and is refused. The empty string
    // needs its own test, because there `end` also points at the terminator.
    if (version->empty() || *end != 0) return std::nullopt;
    row = hs.db.one("SELECT version, algorithm, auth_data, etag FROM backup_versions WHERE user_id=? AND version=? AND deleted=0",
                    user, static_cast<int64_t>(v));
  } else {
    row = hs.db.one("SELECT version, algorithm, auth_data, etag FROM backup_versions WHERE user_id=? AND deleted=0 ORDER BY "
                    "version DESC LIMIT 1",
                    user);
  }
  if (!row) return std::nullopt;
  // The fields are filled by position, so both SELECTs above must keep the column order version,
  // algorithm, auth_data, etag.
  return Backup{row->integer(0), row->text(1), json::parse(row->text(2)), row->integer(3)};
}

// The key count is taken from backup_keys on each call rather than stored, so it needs no upkeep
// when keys are added or deleted.
json backup_json(Homeserver& hs, const std::string& user, const Backup& b) {
  auto count = hs.db.one("SELECT COUNT(*) FROM backup_keys WHERE user_id=? AND version=?", user, b.version);
  return {{"version", std::to_string(b.version)},
          {"algorithm", b.algorithm},
          {"auth_data", b.auth_data},
          {"etag", std::to_string(b.etag)},
          {"count", count->integer(0)}};
}

// The answer to every change of backup keys. It reads the backup again because the caller's Backup
// copy was loaded before the change and still holds the old etag.
json etag_count(Homeserver& hs, const std::string& user, int64_t version) {
  auto b = backup(hs, user, std::to_string(version));
  auto count = hs.db.one("SELECT COUNT(*) FROM backup_keys WHERE user_id=? AND version=?", user, version);
  return {{"etag", std::to_string(b ? b->etag : 0)}, {"count", count->integer(0)}};
}

// The version a keys request names; writes must name the current one.
Backup backup_for_keys(Homeserver& hs, Request& req, bool write) {
  auto v = req.query("version");
  if (!v) missing_param("Missing version");
  auto current = backup(hs, req.user(), std::nullopt);
  if (write) {
    if (!current) not_found("No backup found");
    // Compared as text with the current version. If the current one is 3 and the request names 2,
    // the answer carries current_version "3", so a client that missed a new backup learns which
    // one to use.
    if (std::to_string(current->version) != *v)
      fail(403, "M_WRONG_ROOM_KEYS_VERSION", "Wrong backup version", {{"current_version", std::to_string(current->version)}});
    return *current;
  }
  // Reads, and the key deletions below, may name any version that is not deleted, not just the
  // newest.
  auto b = backup(hs, req.user(), *v);
  if (!b) not_found("Unknown backup version");
  return *b;
}

// A new key replaces the stored one only when it is better: verified first, then the lower first
// message index, then the lower forwarding count.
bool better_key(const json& incoming, const json& existing) {
  // A missing field counts as the worst value: unverified here, INT64_MAX for the two numbers
  // below. A verified key at index 5 therefore stays when an unverified one at index 0 arrives.
  bool iv = incoming.value("is_verified", false), ev = existing.value("is_verified", false);
  if (iv != ev) return iv;
  int64_t ii = incoming.value("first_message_index", INT64_MAX), ei = existing.value("first_message_index", INT64_MAX);
  if (ii != ei) return ii < ei;
  // Strictly less, so a key equal on all three points does not replace the stored one, and
  // uploading the same backup twice changes nothing.
  return incoming.value("forwarded_count", INT64_MAX) < existing.value("forwarded_count", INT64_MAX);
}

// Takes the shape {room_id: {"sessions": {session_id: key}}}; the routes for one room or one
// session wrap their body to fit it. The shape is checked while rows are being written, so when a
// later entry is refused the earlier ones are already stored, and only rolling back the request's
// transaction takes them back.
void store_keys(Homeserver& hs, const std::string& user, int64_t version, const json& rooms) {
  if (!rooms.is_object()) bad_json("rooms must be an object");
  bool changed = false;
  for (auto& [room_id, room] : rooms.items()) {
    if (!room.is_object() || !room.contains("sessions") || !room["sessions"].is_object()) bad_json("sessions must be an object");
    for (auto& [session_id, key] : room["sessions"].items()) {
      if (!key.is_object()) bad_json("key data must be an object");
      auto row = hs.db.one("SELECT key FROM backup_keys WHERE user_id=? AND version=? AND room_id=? AND session_id=?", user,
                           version, room_id, session_id);
      // A key that loses the comparison is skipped without an error. The client sees this only in
      // the etag and count of the answer.
      if (row && !better_key(key, json::parse(row->text(0)))) continue;
      hs.db.run("INSERT OR REPLACE INTO backup_keys (user_id, version, room_id, session_id, key) VALUES (?,?,?,?,?)", user,
                version, room_id, session_id, key.dump());
      changed = true;
    }
  }
  // One step per request: ten uploaded keys of which three are stored move the etag from 4 to 5,
  // and if none is stored it stays at 4.
  if (changed) hs.db.run("UPDATE backup_versions SET etag=etag+1 WHERE user_id=? AND version=?", user, version);
}

}  // namespace

// Takes a fresh stream position for the change, so a /keys/changes range that reaches this
// position lists the user. Call it after any visible change to a user's device or cross-signing
// keys, or other clients go on using the old ones.
void Homeserver::mark_device_list_changed(const std::string& user_id) {
  db.run("INSERT OR REPLACE INTO device_list_changes (user_id, pos) VALUES (?,?)", user_id, next_pos());
}

// Each route here uses Auth::required, which req.user() and req.device() depend on, since they
// read the session without checking that there is one. The handlers keep a reference to `hs`, so
// it must outlive the router.
void register_keys(Homeserver& hs, Router& r) {
  r.add("POST", v3 + "/keys/upload", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    if (body.contains("device_keys")) {
      const json& dk = body["device_keys"];
      if (!dk.is_object()) bad_json("device_keys must be an object");
      // A device may publish only its own keys: both ids must equal those of the session. A
      // missing id reads as "" and is refused too.
      if (dk.value("user_id", "") != req.user() || dk.value("device_id", "") != req.device())
        invalid_param("device_keys are for another user or device");
      // The stored object may hold signatures added later through /keys/signatures/upload, which
      // the device does not send itself. They are merged in first, so that a repeated upload does
      // not lose them.
      auto old = hs.db.one("SELECT keys FROM device_keys WHERE user_id=? AND device_id=?", req.user(), req.device());
      json keys = dk;
      if (old) {
        json stored = json::parse(old->text(0));
        if (stored.contains("signatures")) merge_signatures(keys, stored);
      }
      // Compared after the merge: a device that sends its unchanged keys again, with only its own
      // signature, ends up equal to the stored object. Nothing is written then, and other users
      // are not told to fetch the keys again.
      if (!old || json::parse(old->text(0)) != keys) {
        hs.db.run("INSERT OR REPLACE INTO device_keys (user_id, device_id, keys) VALUES (?,?,?)", req.user(), req.device(),
                  keys.dump());
        hs.mark_device_list_changed(req.user());
      }
    }
    // Stores one of the two key maps of the upload; an absent field is skipped, as either may be
    // sent alone.
    auto put_keys = [&](const char* field, bool fallback) {
      if (!body.contains(field)) return;
      if (!body[field].is_object()) bad_json(std::string(field) + " must be an object");
      for (auto& [key_id, key] : body[field].items()) {
        if (key_id.find(':') == std::string::npos) invalid_param("Key ids look like algorithm:id");
        // An algorithm has one fallback key per device, so the old one goes before the new one is
        // added. If a request holds two for the same algorithm, the one visited last remains.
        if (fallback)
          hs.db.run("DELETE FROM one_time_keys WHERE user_id=? AND device_id=? AND fallback=1 AND algorithm=?", req.user(),
                    req.device(), algorithm_of(key_id));
        // OR IGNORE keeps the stored row when the new one conflicts with it, so sending a key
        // again is no error and does not overwrite it.
        hs.db.run("INSERT OR IGNORE INTO one_time_keys (user_id, device_id, key_id, algorithm, key, fallback) VALUES "
                  "(?,?,?,?,?,?)",
                  req.user(), req.device(), key_id, algorithm_of(key_id), key.dump(), fallback);
      }
    };
    put_keys("one_time_keys", false);
    put_keys("fallback_keys", true);
    // Counted after both inserts, so the answer includes the keys just uploaded.
    return json{{"one_time_key_counts", otk_counts(hs, req.user(), req.device())}};
  });

  r.add("POST", v3 + "/keys/query", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    if (!body.contains("device_keys") || !body["device_keys"].is_object()) missing_param("Missing device_keys");
    json device_keys = json::object(), master = json::object(), self_signing = json::object(), user_signing = json::object();
    for (auto& [user, wanted] : body["device_keys"].items()) {
      if (!wanted.is_array()) bad_json("device lists must be arrays");
      // An empty list asks for all of the user's devices: [] returns every one, ["A"] only device
      // A.
      std::set<std::string> only;
      for (const auto& d : wanted)
        if (d.is_string()) only.insert(d.get<std::string>());
      json devices = json::object();
      // The LEFT JOIN keeps keys whose device has no row in `devices`; they are returned without a
      // display name.
      for (const auto& row : hs.db.all(
               "SELECT k.device_id, k.keys, d.display_name FROM device_keys k LEFT JOIN devices d ON d.user_id=k.user_id AND "
               "d.device_id=k.device_id WHERE k.user_id=?",
               user)) {
        if (!only.empty() && !only.count(row.text(0))) continue;
        json k = json::parse(row.text(1));
        // Added to the answer's copy only, never to the stored keys. It sits under "unsigned",
        // which Matrix signatures do not cover, so the device's signature still verifies.
        if (!row.is_null(2)) k["unsigned"]["device_display_name"] = row.text(2);
        devices[row.text(0)] = k;
      }
      // Set even when no device was found, so each requested user has an entry, possibly an empty
      // one.
      device_keys[user] = devices;
      if (auto m = cross_signing_key(hs, user, "master")) master[user] = *m;
      if (auto s = cross_signing_key(hs, user, "self_signing")) self_signing[user] = *s;
      // The user-signing key is shown to its owner alone, while the master and self-signing keys
      // go to whoever asks.
      if (user == req.user())
        if (auto u = cross_signing_key(hs, user, "user_signing")) user_signing[user] = *u;
    }
    return json{{"device_keys", device_keys},
                {"failures", json::object()},
                {"master_keys", master},
                {"self_signing_keys", self_signing},
                {"user_signing_keys", user_signing}};
  });

  r.add("POST", v3 + "/keys/claim", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    if (!body.contains("one_time_keys") || !body["one_time_keys"].is_object()) missing_param("Missing one_time_keys");
    json out = json::object();
    for (auto& [user, devices] : body["one_time_keys"].items()) {
      if (!devices.is_object()) bad_json("one_time_keys entries must be objects");
      for (auto& [device, algorithm] : devices.items()) {
        if (!algorithm.is_string()) bad_json("algorithm must be a string");
        // The oldest key by rowid goes first. It is deleted as soon as it is read, because a
        // one-time key must not be given to two claimers.
        auto row = hs.db.one("SELECT key_id, key FROM one_time_keys WHERE user_id=? AND device_id=? AND algorithm=? AND "
                             "fallback=0 AND used=0 ORDER BY rowid LIMIT 1",
                             user, device, algorithm.get<std::string>());
        if (row) {
          hs.db.run("DELETE FROM one_time_keys WHERE user_id=? AND device_id=? AND key_id=? AND fallback=0", user, device,
                    row->text(0));
        } else {
          // Reached when the one-time keys of this algorithm have run out. The query does not look
          // at `used`, so the same fallback key is handed out again on later claims until the
          // device uploads another; the update below just marks it.
          row = hs.db.one("SELECT key_id, key FROM one_time_keys WHERE user_id=? AND device_id=? AND algorithm=? AND "
                          "fallback=1 LIMIT 1",
                          user, device, algorithm.get<std::string>());
          if (row)
            hs.db.run("UPDATE one_time_keys SET used=1 WHERE user_id=? AND device_id=? AND key_id=? AND fallback=1", user,
                      device, row->text(0));
        }
        // A device with neither kind of key is simply absent from the answer; it is not listed
        // under "failures".
        if (row) out[user][device][row->text(0)] = json::parse(row->text(1));
      }
    }
    return json{{"one_time_keys", out}, {"failures", json::object()}};
  });

  r.add("GET", v3 + "/keys/changes", Auth::required, [&hs](Request& req) -> Response {
    auto from = req.query("from"), to = req.query("to");
    if (!from || !to) missing_param("from and to are required");
    int64_t a = parse_token(*from), b = parse_token(*to);
    // The user is always in the set, even without joined rooms, so changes to their own devices
    // are reported as well.
    std::set<std::string> shared = {req.user()};
    for (const auto& room : hs.rooms_of(req.user(), "join"))
      for (const auto& u : hs.joined_members(room)) shared.insert(u);
    json changed = json::array();
    // The range leaves out `from` and includes `to`: for 10 and 15 it covers positions 11 to 15.
    // Consecutive ranges therefore neither overlap nor leave a gap.
    for (const auto& row : hs.db.all("SELECT user_id FROM device_list_changes WHERE pos>? AND pos<=?", a, b))
      if (shared.count(row.text(0))) changed.push_back(row.text(0));
    return json{{"changed", changed}, {"left", json::array()}};
  });

  r.add("POST", v3 + "/keys/device_signing/upload", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    auto existing = cross_signing_key(hs, req.user(), "master");
    // Stays true only if each key sent equals the stored one as a whole JSON object. A type not
    // stored yet counts as different, so adding a user-signing key beside an existing master key
    // needs the password too.
    bool same = true;
    for (auto [field, type] : {std::pair{"master_key", "master"}, std::pair{"self_signing_key", "self_signing"},
                               std::pair{"user_signing_key", "user_signing"}})
      if (body.contains(field)) same = same && cross_signing_key(hs, req.user(), type) == body[field];
    // Replacing existing keys needs the password; the first upload (or the same keys again) does not,
    // unless the server is configured as older homeservers behave (every new upload needs it).
    const bool first_needs_password = !existing && hs.config.value("cross_signing_upload_requires_password", false);
    // require_uia throws the 401 answer until the password stage is complete, so it has to stand
    // before the loop that writes the keys.
    if ((existing && !same) || first_needs_password)
      require_uia(hs, req, json::array({{{"stages", json::array({"m.login.password"})}}}), "device_signing", req.user());
    for (auto [field, type] : {std::pair{"master_key", "master"}, std::pair{"self_signing_key", "self_signing"},
                               std::pair{"user_signing_key", "user_signing"}}) {
      if (!body.contains(field)) continue;
      const json& key = body[field];
      if (!key.is_object() || key.value("user_id", "") != req.user() || !key.contains("keys") || !key["keys"].is_object())
        invalid_param(std::string(field) + " is not a key of this user");
      hs.db.run("INSERT OR REPLACE INTO cross_signing_keys (user_id, key_type, key) VALUES (?,?,?)", req.user(), type,
                key.dump());
    }
    if (!same || !existing) hs.mark_device_list_changed(req.user());
    return json::object();
  });

  r.add("POST", v3 + "/keys/signatures/upload", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    json failures = json::object();
    for (auto& [user, objects] : body.items()) {
      if (!objects.is_object()) bad_json("signature entries must be objects");
      for (auto& [key_id, signed_object] : objects.items()) {
        // `key_id` is either a device id or the public key of a cross-signing key. Devices are
        // tried first, and the cross-signing keys only when no device matches.
        auto device = hs.db.one("SELECT keys FROM device_keys WHERE user_id=? AND device_id=?", user, key_id);
        if (device) {
          json keys = json::parse(device->text(0));
          merge_signatures(keys, signed_object);
          hs.db.run("UPDATE device_keys SET keys=? WHERE user_id=? AND device_id=?", keys.dump(), user, key_id);
          hs.mark_device_list_changed(user);
          continue;
        }
        bool done = false;
        for (const char* type : {"master", "self_signing", "user_signing"}) {
          auto key = cross_signing_key(hs, user, type);
          if (!key || !key->contains("keys")) continue;
          // A cross-signing key has no id of its own in the table, so it is found by comparing the
          // public keys inside its "keys" object with `key_id`.
          for (auto& [kid, pub] : (*key)["keys"].items()) {
            if (!pub.is_string() || pub.get<std::string>() != key_id) continue;
            merge_signatures(*key, signed_object);
            hs.db.run("UPDATE cross_signing_keys SET key=? WHERE user_id=? AND key_type=?", key->dump(), user, type);
            hs.mark_device_list_changed(user);
            done = true;
          }
          if (done) break;
        }
        // An unknown key is reported in the answer and does not stop the request; signatures for
        // the other keys are still stored.
        if (!done) failures[user][key_id] = {{"errcode", "M_NOT_FOUND"}, {"error", "Unknown key"}};
      }
    }
    return json{{"failures", failures}};
  });

  r.add("PUT", v3 + "/sendToDevice/{}/{}", Auth::required, [&hs](Request& req) -> Response {
    const std::string type = req.params[0], txn = req.params[1];
    // A client that got no answer sends again with the same transaction id; it then gets the same
    // empty answer and the messages are not delivered twice. The type is part of the scope, so the
    // same id under another type is a separate send.
    if (hs.db.one("SELECT 1 FROM txns WHERE user_id=? AND device_id=? AND scope=? AND txn_id=?", req.user(), req.device(),
                  "sendToDevice/" + type, txn))
      return json::object();
    const json& body = req.body();
    if (!body.contains("messages") || !body["messages"].is_object()) missing_param("Missing messages");
    for (auto& [user, devices] : body["messages"].items()) {
      if (!devices.is_object()) bad_json("messages entries must be objects");
      for (auto& [device, content] : devices.items()) {
        if (!content.is_object()) bad_json("message content must be an object");
        std::vector<std::string> targets;
        // "*" means the devices the user has at this moment; one added later does not get the
        // message. A device named directly is not looked up, and the message is stored for it
        // either way.
        if (device == "*") {
          for (const auto& row : hs.db.all("SELECT device_id FROM devices WHERE user_id=?", user)) targets.push_back(row.text(0));
        } else {
          targets.push_back(device);
        }
        // Each stored message takes its own stream position, which gives messages to one device a
        // definite order.
        for (const auto& d : targets)
          hs.db.run("INSERT INTO to_device (user_id, device_id, sender, type, content, pos) VALUES (?,?,?,?,?,?)", user, d,
                    req.user(), type, content.dump(), hs.next_pos());
      }
    }
    hs.db.run("INSERT INTO txns (user_id, device_id, scope, txn_id, result) VALUES (?,?,?,?,?)", req.user(), req.device(),
              "sendToDevice/" + type, txn, "{}");
    return json::object();
  });

  // ---- key backup
  r.add("POST", v3 + "/room_keys/version", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    if (!body.contains("algorithm") || !body["algorithm"].is_string()) missing_param("Missing algorithm");
    if (!body.contains("auth_data") || !body["auth_data"].is_object()) missing_param("Missing auth_data");
    // Deleted versions count too, so a number is not used again: after 1 and 2 with 2 deleted, the
    // next is 3. With no rows MAX gives NULL, and the first version is 1.
    auto last = hs.db.one("SELECT MAX(version) FROM backup_versions WHERE user_id=?", req.user());
    int64_t version = (last && !last->is_null(0) ? last->integer(0) : 0) + 1;
    hs.db.run("INSERT INTO backup_versions (user_id, version, algorithm, auth_data) VALUES (?,?,?,?)", req.user(), version,
              body["algorithm"].get<std::string>(), body["auth_data"].dump());
    return json{{"version", std::to_string(version)}};
  });

  r.add("GET", v3 + "/room_keys/version", Auth::required, [&hs](Request& req) -> Response {
    auto b = backup(hs, req.user(), std::nullopt);
    if (!b) not_found("No current backup version");
    return backup_json(hs, req.user(), *b);
  });

  r.add("GET", v3 + "/room_keys/version/{}", Auth::required, [&hs](Request& req) -> Response {
    auto b = backup(hs, req.user(), req.params[0]);
    if (!b) not_found("Unknown backup version");
    return backup_json(hs, req.user(), *b);
  });

  r.add("PUT", v3 + "/room_keys/version/{}", Auth::required, [&hs](Request& req) -> Response {
    auto b = backup(hs, req.user(), req.params[0]);
    if (!b) not_found("Unknown backup version");
    const json& body = req.body();
    if (!body.contains("algorithm") || !body["algorithm"].is_string()) missing_param("Missing algorithm");
    // Only auth_data can be replaced. The keys already stored were made for the old algorithm, so
    // a new one needs a new version.
    if (body["algorithm"] != b->algorithm) invalid_param("The algorithm cannot change");
    // The version must be the same text as in the path; a JSON number 3 does not equal "3" and is
    // refused.
    if (body.contains("version") && body["version"] != req.params[0]) invalid_param("The version does not match");
    if (!body.contains("auth_data") || !body["auth_data"].is_object()) missing_param("Missing auth_data");
    hs.db.run("UPDATE backup_versions SET auth_data=? WHERE user_id=? AND version=?", body["auth_data"].dump(), req.user(),
              b->version);
    return json::object();
  });

  r.add("DELETE", v3 + "/room_keys/version/{}", Auth::required, [&hs](Request& req) -> Response {
    auto b = backup(hs, req.user(), req.params[0]);
    if (!b) not_found("Unknown backup version");
    // The row stays, marked as deleted, so that MAX(version) still sees its number when the next
    // backup is created. The keys themselves are removed.
    hs.db.run("UPDATE backup_versions SET deleted=1 WHERE user_id=? AND version=?", req.user(), b->version);
    hs.db.run("DELETE FROM backup_keys WHERE user_id=? AND version=?", req.user(), b->version);
    return json::object();
  });

  r.add("PUT", v3 + "/room_keys/keys", Auth::required, [&hs](Request& req) -> Response {
    Backup b = backup_for_keys(hs, req, true);
    const json& body = req.body();
    if (!body.contains("rooms")) missing_param("Missing rooms");
    store_keys(hs, req.user(), b.version, body["rooms"]);
    return etag_count(hs, req.user(), b.version);
  });
  r.add("PUT", v3 + "/room_keys/keys/{}", Auth::required, [&hs](Request& req) -> Response {
    Backup b = backup_for_keys(hs, req, true);
    // Wraps the body as {room_id: body}, so the body must be {"sessions": {...}}; store_keys
    // checks that.
    store_keys(hs, req.user(), b.version, json{{req.params[0], req.body()}});
    return etag_count(hs, req.user(), b.version);
  });
  r.add("PUT", v3 + "/room_keys/keys/{}/{}", Auth::required, [&hs](Request& req) -> Response {
    Backup b = backup_for_keys(hs, req, true);
    // Here the body is the key data itself, wrapped as {room_id: {"sessions": {session_id: body}}}
    // so that it passes the same checks and comparison as a full upload.
    store_keys(hs, req.user(), b.version, json{{req.params[0], {{"sessions", {{req.params[1], req.body()}}}}}});
    return etag_count(hs, req.user(), b.version);
  });

  r.add("GET", v3 + "/room_keys/keys", Auth::required, [&hs](Request& req) -> Response {
    Backup b = backup_for_keys(hs, req, false);
    json rooms = json::object();
    for (const auto& row : hs.db.all("SELECT room_id, session_id, key FROM backup_keys WHERE user_id=? AND version=?",
                                     req.user(), b.version))
      rooms[row.text(0)]["sessions"][row.text(1)] = json::parse(row.text(2));
    return json{{"rooms", rooms}};
  });
  r.add("GET", v3 + "/room_keys/keys/{}", Auth::required, [&hs](Request& req) -> Response {
    Backup b = backup_for_keys(hs, req, false);
    // A room without backed-up keys gives an empty map, not an error; only the route for a single
    // session answers 404.
    json sessions = json::object();
    for (const auto& row : hs.db.all("SELECT session_id, key FROM backup_keys WHERE user_id=? AND version=? AND room_id=?",
                                     req.user(), b.version, req.params[0]))
      sessions[row.text(0)] = json::parse(row.text(1));
    return json{{"sessions", sessions}};
  });
  r.add("GET", v3 + "/room_keys/keys/{}/{}", Auth::required, [&hs](Request& req) -> Response {
    Backup b = backup_for_keys(hs, req, false);
    auto row = hs.db.one("SELECT key FROM backup_keys WHERE user_id=? AND version=? AND room_id=? AND session_id=?",
                         req.user(), b.version, req.params[0], req.params[1]);
    if (!row) not_found("No key for this session");
    return json::parse(row->text(0));
  });

  // Shared by the three DELETE routes: room and session delete one key, room alone deletes the
  // room's keys, neither deletes all keys of the version. The version itself remains.
  auto delete_keys = [&hs](Request& req, const std::optional<std::string>& room, const std::optional<std::string>& session) {
    Backup b = backup_for_keys(hs, req, false);
    if (room && session)
      hs.db.run("DELETE FROM backup_keys WHERE user_id=? AND version=? AND room_id=? AND session_id=?", req.user(), b.version,
                *room, *session);
    else if (room)
      hs.db.run("DELETE FROM backup_keys WHERE user_id=? AND version=? AND room_id=?", req.user(), b.version, *room);
    else
      hs.db.run("DELETE FROM backup_keys WHERE user_id=? AND version=?", req.user(), b.version);
    // changes() must be read right after the DELETE, before another statement alters it. If
    // nothing matched, the etag stays as it was, as with an upload that stores nothing.
    if (hs.db.changes() > 0) hs.db.run("UPDATE backup_versions SET etag=etag+1 WHERE user_id=? AND version=?", req.user(), b.version);
    return Response(etag_count(hs, req.user(), b.version));
  };
  // The routes capture `delete_keys` by value because it is a local of register_keys and is gone
  // when the handlers run.
  r.add("DELETE", v3 + "/room_keys/keys", Auth::required,
        [delete_keys](Request& req) { return delete_keys(req, std::nullopt, std::nullopt); });
  r.add("DELETE", v3 + "/room_keys/keys/{}", Auth::required,
        [delete_keys](Request& req) { return delete_keys(req, req.params[0], std::nullopt); });
  r.add("DELETE", v3 + "/room_keys/keys/{}/{}", Auth::required,
        [delete_keys](Request& req) { return delete_keys(req, req.params[0], req.params[1]); });
}

}  // namespace ths
