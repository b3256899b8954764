// Our clients with end-to-end encryption against the test homeserver over real HTTP: each device has
// its own store directory (state, event cache, media and crypto stores under one store key), an
// mx::Client and an OlmMachine behind the client's encryption seams.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../platform_matrix/support.h"
#include "mx/client/client.h"
#include "mx/client/crypto_seams.h"
#include "test_homeserver.h"

namespace crypto_hs {

using mx::crypto::MachineSeams;
using mx::crypto::OlmMachine;
using mx::crypto::OutgoingRequest;
using nlohmann::json;
using tovren::testing::TestUser;

struct Device {
  TestUser user;
  std::filesystem::path dir;
  mx::store::StoreKey key{};
  std::shared_ptr<mx::store::Stores> stores;
  std::unique_ptr<MachineSeams> seams;
  std::unique_ptr<mx::Client> client;  // after the seams: destroyed first
  // While set, Olm-encrypted to-device messages (room keys) are held back instead of sent.
  bool hold_room_keys = false;
  std::deque<OutgoingRequest> held;
  // While set, sending Olm-encrypted to-device messages fails as if the network dropped them.
  bool fail_room_keys = false;

  OlmMachine& machine() { return seams->machine(); }
  const std::string& id() const { return user.device_id; }
};

// `clock`: the machine's time (the system's when empty).
inline std::unique_ptr<Device> open_device(const std::string& base_url, const TestUser& user,
                                           const std::filesystem::path& dir, mx::store::StoreKey key,
                                           OlmMachine::Clock clock = {}) {
  auto d = std::make_unique<Device>();
  d->user = user;
  d->dir = dir;
  d->key = key;
  std::filesystem::create_directories(dir);
  auto stores = mx::store::Stores::open(dir, key);
  EXPECT_TRUE(stores) << stores.error().text();
  d->stores = *stores;
  d->client = std::make_unique<mx::Client>(
      mx::Client::Options{QUrl(QString::fromStdString(base_url)), d->stores, nullptr, "crypto test", 3});
  d->client->restore_session(mx::Session{user.user_id, user.device_id, user.access_token, std::nullopt});
  auto machine = OlmMachine::open(user.user_id, user.device_id, dir / mx::store::crypto_file_name,
                                  mx::crypto::Bytes(key.begin(), key.end()), std::move(clock));
  EXPECT_TRUE(machine) << machine.error().text();
  auto plain_send = MachineSeams::send_with(*d->client);
  Device* raw = d.get();
  auto send = [raw, plain_send](OutgoingRequest r) -> QCoro::Task<mx::Result<std::string>> {
    if (raw->hold_room_keys && r.kind == mx::crypto::RequestKind::ToDevice && r.event_type == "m.room.encrypted") {
      raw->held.push_back(std::move(r));
      return []() -> QCoro::Task<mx::Result<std::string>> { co_return std::string("{}"); }();
    }
    if (raw->fail_room_keys && r.kind == mx::crypto::RequestKind::ToDevice && r.event_type == "m.room.encrypted")
      return []() -> QCoro::Task<mx::Result<std::string>> {
        co_return mx::fail(mx::ErrorKind::network, "connection dropped");
      }();
    return plain_send(std::move(r));
  };
  d->seams = std::make_unique<MachineSeams>(std::shared_ptr<OlmMachine>(std::move(*machine)), send,
                                            MachineSeams::members_from(*d->client));
  d->seams->install(*d->client);
  auto sent = mx_test::run(d->seams->send_outgoing_requests());
  EXPECT_TRUE(sent) << sent.error().text();
  return d;
}

// One sync, then whatever the machine wants sent (key uploads, queries, verification replies).
inline void sync(Device& d) {
  auto synced = mx_test::run(d.client->sync_once(mx::SyncSettings{std::chrono::milliseconds(0)}));
  ASSERT_TRUE(synced) << synced.error().text();
  auto sent = mx_test::run(d.seams->send_outgoing_requests());
  ASSERT_TRUE(sent) << sent.error().text();
}

// Sends what the machine returned for one step (and then everything else it has waiting).
inline void send(Device& d, std::vector<OutgoingRequest> requests) {
  auto sent = mx_test::run(d.seams->send(std::move(requests)));
  ASSERT_TRUE(sent) << sent.error().text();
}

// Bodies of the room's cached messages as this device reads them, oldest first; undecryptable ones
// show as "?".
inline std::vector<std::string> read_bodies(Device& d, const std::string& room_id) {
  auto events = mx_test::run(d.client->cached_events(room_id));
  EXPECT_TRUE(events) << events.error().text();
  std::vector<std::string> out;
  if (!events) return out;
  for (const auto& e : *events) {
    if (e.is_undecryptable())
      out.push_back("?");
    else if (e.type() == "m.room.message" && e.event()["content"].value("msgtype", "") == "m.text")
      out.push_back(e.event()["content"].value("body", ""));
  }
  return out;
}

inline std::string send_text(Device& d, const std::string& room_id, const std::string& body) {
  static int counter = 0;
  auto sent = mx_test::run(d.client->send_text(room_id, body, "crypto-txn-" + std::to_string(++counter)));
  EXPECT_TRUE(sent) << sent.error().text();
  return sent ? *sent : std::string();
}

}  // namespace crypto_hs
