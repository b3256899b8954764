// Implementation of the in-memory relay (header-only: the test executable is one translation unit per file).
#pragma once

#include <gtest/gtest.h>

#include "relay.h"

namespace crypto_test {

// Plays the homeserver for several OlmMachines within one process. Machines never call each other:
// flush() hands their requests to Relay::handle(), which updates the relay's maps and returns an
// answer for the machine, and sync() later delivers what collected for that device. A message
// therefore arrives only once its receiver syncs. Set `dir` before adding clients, as their stores
// are placed in it, and keep the relay at one address while they live, because each holds a plain
// pointer to it.
inline Client& Relay::add(const std::string& user, const std::string& device) {
  auto c = std::make_unique<Client>();
  c->relay = this;
  c->user = user;
  c->device = device;
  // "@alice:example.org" with device "A1" gives "alice-A1.sqlite3"; the server name is left out,
  // so local part and device must be unique together.
  c->store = dir / (user.substr(1, user.find(':') - 1) + "-" + device + ".sqlite3");
  c->key = mx::crypto::random_bytes(32);
  c->reopen();
  // Stored before the flush so that changed(), which walks `clients`, reaches the new client too.
  // The unique_ptr keeps the returned reference valid when the vector grows.
  clients.push_back(std::move(c));
  Client& added = *clients.back();
  added.flush();
  return added;
}

inline void Client::reopen() {
  // Closes the old machine before the same store is opened again; store path and key stay, so only
  // state held in memory is lost.
  machine.reset();
  // The clock reads now_ms at each call, so a test moves time for its machines by changing that
  // field.
  auto m = OlmMachine::open(user, device, store, key, [r = relay] { return r->now_ms; });
  ASSERT_TRUE(m) << m.error().text();
  machine = std::move(*m);
}

inline void Client::flush(std::vector<OutgoingRequest> extra) {
  // An answer can make the machine want further requests, hence the rounds. The first empty round
  // ends the loop; the limit of 20 keeps a machine that never falls quiet from hanging the test.
  for (int round = 0; round < 20; ++round) {
    auto requests = machine->outgoing_requests();
    for (auto& r : extra) requests.push_back(std::move(r));
    // The entries were moved from, so they must go out in the first round only.
    extra.clear();
    if (requests.empty()) return;
    for (const auto& r : requests) {
      json answer = relay->handle(*this, r);
      auto s = machine->mark_request_as_sent(r.request_id, answer);
      ASSERT_TRUE(s) << s.error().text();
    }
  }
}

inline mx::crypto::SyncOutcome Client::sync() {
  mx::crypto::SyncChanges ch;
  auto& box = relay->inbox[{user, device}];
  // Held messages stay in the inbox, in order, for the first sync after the hold is lifted.
  if (!relay->hold_to_device) {
    for (auto& e : box) ch.to_device_events.push_back(e);
    box.clear();
  }
  auto& changed = relay->changes[{user, device}];
  ch.changed_users.assign(changed.begin(), changed.end());
  // Emptied before the flush below, so changes caused by this sync's own requests wait for the
  // next one.
  changed.clear();
  ch.one_time_key_counts["signed_curve25519"] = static_cast<int>(relay->otks[user][device].size());
  // Set even when there is no key, so the list is present but empty and the next line can append
  // to it.
  ch.unused_fallback_key_types = std::vector<std::string>{};
  if (!relay->fallback[user][device].empty()) ch.unused_fallback_key_types->push_back("signed_curve25519");
  auto out = machine->receive_sync_changes(ch);
  flush();
  outcomes.push_back(out);
  return out;
}

inline void Relay::changed(const std::string& user) {
  // Notifies every client present now, the user's own devices included and regardless of shared
  // rooms; clients added later do not learn of it.
  for (auto& c : clients) changes[{c->user, c->device}].insert(user);
}

inline std::string Relay::send_room_event(const std::string& room, const std::string& sender, const json& content,
                                          const std::string& type) {
  // One counter serves all rooms, so ids are unique across them. The event is only stored in
  // `rooms`; sync() does not deliver it.
  std::string id = "$event" + std::to_string(++counter);
  rooms[room].push_back({{"type", type}, {"sender", sender}, {"event_id", id}, {"origin_server_ts", now_ms},
                         {"room_id", room}, {"content", content}});
  return id;
}

inline json Relay::handle(Client& from, const OutgoingRequest& r) {
  const json& b = r.body;
  switch (r.kind) {
    case RequestKind::KeysUpload: {
      if (b.contains("device_keys")) {
        // Replaces the whole object, so signatures merged in by a SignatureUpload are gone unless
        // the upload carries them.
        device_keys[from.user][from.device] = b["device_keys"];
        changed(from.user);
      }
      // Kept in named values because items() refers to its object and would outlive a temporary in
      // the loop.
      const json new_otks = b.value("one_time_keys", json::object());
      const json new_fallback = b.value("fallback_keys", json::object());
      for (auto& [id, k] : new_otks.items()) otks[from.user][from.device][id] = k;
      for (auto& [id, k] : new_fallback.items()) {
        // Leaves one fallback key per device; an upload without any keeps the old one.
        fallback[from.user][from.device].clear();
        fallback[from.user][from.device][id] = k;
      }
      return {{"one_time_key_counts", {{"signed_curve25519", otks[from.user][from.device].size()}}}};
    }
    case RequestKind::KeysQuery: {
      json out = {{"device_keys", json::object()}, {"master_keys", json::object()},
                  {"self_signing_keys", json::object()}, {"user_signing_keys", json::object()},
                  {"failures", json::object()}};
      for (auto& [u, ignored] : b["device_keys"].items()) {
        out["device_keys"][u] = json::object();
        for (auto& [d, k] : device_keys[u]) out["device_keys"][u][d] = k;
        if (master.count(u)) out["master_keys"][u] = master[u];
        if (self_signing.count(u)) out["self_signing_keys"][u] = self_signing[u];
        // The user-signing key is shown only to its owner.
        if (user_signing.count(u) && u == from.user) out["user_signing_keys"][u] = user_signing[u];
      }
      return out;
    }
    case RequestKind::KeysClaim: {
      json out = {{"one_time_keys", json::object()}};
      for (auto& [u, devs] : b["one_time_keys"].items())
        for (auto& [d, alg] : devs.items()) {
          auto& pool = otks[u][d];
          if (!pool.empty()) {
            out["one_time_keys"][u][d] = {{pool.begin()->first, pool.begin()->second}};
            // A one-time key is handed out once, lowest id first; the fallback key below stays and
            // can be claimed repeatedly.
            pool.erase(pool.begin());
          } else if (!fallback[u][d].empty()) {
            out["one_time_keys"][u][d] = {{fallback[u][d].begin()->first, fallback[u][d].begin()->second}};
          }
        }
      return out;
    }
    case RequestKind::ToDevice: {
      for (auto& [u, devs] : b["messages"].items())
        for (auto& [d, content] : devs.items()) {
          json e = {{"type", r.event_type}, {"sender", from.user}, {"content", content}};
          if (d == "*") {
            // "*" reaches the devices that uploaded keys, except the sending one; a device
            // addressed by name gets its copy even if it is the sender.
            for (auto& [dev, k] : device_keys[u])
              if (!(u == from.user && dev == from.device)) inbox[{u, dev}].push_back(e);
          } else {
            inbox[{u, d}].push_back(e);
          }
        }
      return json::object();
    }
    case RequestKind::SigningKeysUpload:
      master[from.user] = b["master_key"];
      self_signing[from.user] = b["self_signing_key"];
      user_signing[from.user] = b["user_signing_key"];
      changed(from.user);
      return json::object();
    case RequestKind::SignatureUpload: {
      for (auto& [u, keys] : b.items())
        for (auto& [id, signed_obj] : keys.items()) {
          // An id that is no known device of the user is taken to mean the master key. Signatures
          // are merged in, so those of other signers remain.
          json* target = device_keys[u].count(id) ? &device_keys[u][id] : (master.count(u) ? &master[u] : nullptr);
          if (!target) continue;
          for (auto& [signer, sigs] : signed_obj["signatures"].items())
            for (auto& [kid, sig] : sigs.items()) (*target)["signatures"][signer][kid] = sig;
        }
      for (auto& [u, keys] : b.items()) changed(u);
      return {{"failures", json::object()}};
    }
    case RequestKind::RoomMessage:
      return {{"event_id", send_room_event(r.room_id, from.user, r.body, r.event_type)}};
    case RequestKind::AccountData:
      account_data[from.user][r.event_type] = r.body;
      return json::object();
    case RequestKind::BackupCreate: {
      std::string version = std::to_string(backup_versions.size() + 1);
      backup_versions[version] = {{"version", version}, {"algorithm", b["algorithm"]}, {"auth_data", b["auth_data"]}};
      return {{"version", version}};
    }
    case RequestKind::BackupUpload: {
      // Takes everything after "version=" (8 characters), so it must be the last parameter:
      // "?version=2" gives "2".
      std::string version = r.path.substr(r.path.find("version=") + 8);
      for (auto& [room, data] : b["rooms"].items())
        for (auto& [sid, s] : data["sessions"].items()) backup_keys[version][room]["sessions"][sid] = s;
      return json::object();
    }
    case RequestKind::BackupDownload: {
      std::string version = r.path.substr(r.path.find("version=") + 8);
      return {{"rooms", backup_keys[version]}};
    }
  }
  return json::object();
}

}  // namespace crypto_test
