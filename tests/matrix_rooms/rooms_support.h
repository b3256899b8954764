// The fixture of the room operation tests: the test homeserver with two users, a Matrix client
// with real stores in a fresh folder for the first one, and running a task to completion.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <qcoro/qcorotimer.h>

#include "mx/client/client.h"
#include "platform_matrix/support.h"
#include "test_homeserver.h"

namespace rooms_test {

using mx_test::ensure_app;
using mx_test::run;
using mx_test::TempDir;

// Drives a Matrix client against a test homeserver, so that the outcome of a room operation can be
// checked both in the client and on the server. SetUp registers the two users and builds Alice's
// client on a folder of its own. A test acts through that client, or for Bob straight on the
// server, calls sync() to bring server changes into the client, and reads back what the server
// holds with state() and event().
class RoomsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_app();
    alice = hs.register_user("alice", "pw-alice");
    bob = hs.register_user("bob", "pw-bob");
    client = client_for(alice, dir.path() / "alice");
  }

  std::unique_ptr<mx::Client> client_for(const tovren::testing::TestUser& user, const std::filesystem::path& store_dir) {
    std::filesystem::create_directories(store_dir);
    auto stores = mx::store::Stores::open(store_dir, mx::store::random_store_key());
    EXPECT_TRUE(stores) << stores.error().text();
    auto c = std::make_unique<mx::Client>(mx::Client::Options{QUrl(QString::fromStdString(hs.base_url())), *stores, nullptr, "test", 0});
    c->restore_session(mx::Session{user.user_id, user.device_id, user.access_token, std::nullopt});
    return c;
  }

  void sync() {
    // A zero timeout asks the server to answer at once instead of holding the request open until
    // something happens.
    auto s = run(client->sync_once(mx::SyncSettings{std::chrono::milliseconds(0)}));
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(s) << s.error().text();
  }

  // Bob joins a room of Alice's.
  void add_bob(const std::string& room_id) {
    // The invitation comes first because an invite-only room refuses a join without one.
    hs.invite(alice, room_id, bob.user_id);
    hs.join_room(bob, room_id);
  }

  nlohmann::json state(const std::string& room_id, const std::string& type, const std::string& key = "") {
    // With the default empty key the path ends in a slash, which addresses the event with the
    // empty state key.
    auto r = hs.request("GET", "/_matrix/client/v3/rooms/" + hs.encode(room_id) + "/state/" + hs.encode(type) + "/" + hs.encode(key),
                        nullptr, alice.access_token);
    // Any status but 200 becomes a null value, so a test can compare absent state with null.
    return r.status == 200 ? r.body : nlohmann::json();
  }

  nlohmann::json event(const std::string& room_id, const std::string& event_id) {
    return hs.request("GET", "/_matrix/client/v3/rooms/" + hs.encode(room_id) + "/event/" + hs.encode(event_id), nullptr, alice.access_token)
        .body;
  }

  // Members are destroyed in reverse order: the client goes first, while its store folder and the
  // server still exist.
  tovren::testing::TestHomeserver hs;
  TempDir dir;
  tovren::testing::TestUser alice, bob;
  std::unique_ptr<mx::Client> client;
};

}  // namespace rooms_test
