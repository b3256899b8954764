// Shared helpers of the timeline tests: clients of the test homeserver's users on real stores, on
// top of the Matrix library tests' event loop, temporary folders and task runner.
#pragma once

#include <gtest/gtest.h>

#include <QUrl>
#include <filesystem>
#include <qcoro/qcorotask.h>
#include <string>

#include "matrix/session/matrix_client.h"
#include "platform_matrix/support.h"
#include "test_homeserver.h"

namespace timeline_test {

// The event loop, temporary folders and task runner of the Matrix library tests.
using mx_test::ensure_app;
using mx_test::run;
using mx_test::TempDir;

// Alice and Bob registered on `hs`, both joined to a room of Alice's named `name`.
struct SharedRoom {
  tovren::testing::TestUser alice, bob;
  std::string room_id;
};
inline SharedRoom alice_and_bob_in_room(tovren::testing::TestHomeserver& hs, const std::string& name) {
  SharedRoom shared{hs.register_user("alice", "pw-alice"), hs.register_user("bob", "pw-bob"), {}};
  shared.room_id = hs.create_room(shared.alice, {{"name", name}});
  hs.invite(shared.alice, shared.room_id, shared.bob.user_id);
  hs.join_room(shared.bob, shared.room_id);
  return shared;
}

// A client of `user` with its stores in `dir` (one store key for the whole test process), living on
// the test thread; `base_url` replaces the homeserver's address when given.
inline const mx::store::StoreKey& test_store_key() {
  static const auto key = mx::store::random_store_key();
  return key;
}

inline tovren::matrix::ClientPtr client_for(const tovren::testing::TestHomeserver& hs, const tovren::testing::TestUser& user,
                                            const std::filesystem::path& dir, const std::string& base_url = {}) {
  std::filesystem::create_directories(dir);
  auto stores = mx::store::Stores::open(dir, test_store_key());
  const std::string url = base_url.empty() ? hs.base_url() : base_url;
  auto client = std::make_shared<tovren::matrix::MatrixClient>(
      mx::Client::Options{QUrl(QString::fromStdString(url)), *stores, nullptr, "timeline test", 3});
  client->restore_session(mx::Session{user.user_id, user.device_id, user.access_token, std::nullopt});
  return client;
}

inline const mx::SyncSettings quick_sync{std::chrono::milliseconds(0), true, false, {}};

// The test homeserver with Alice and Bob in one room of Alice's, and Alice's synced client.
class TwoUsersInARoom : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_app();
    alice = hs.register_user("alice", "pw-alice");
    bob = hs.register_user("bob", "pw-bob");
    room_id = hs.create_room(alice, {{"name", "Lobby"}});
    hs.invite(alice, room_id, bob.user_id);
    hs.join_room(bob, room_id);
    a = client_for(hs, alice, dir.path() / "a");
    ASSERT_TRUE(run(a->sync_once(quick_sync)));
  }

  tovren::testing::TestHomeserver hs;
  TempDir dir;
  tovren::testing::TestUser alice, bob;
  std::string room_id;
  tovren::matrix::ClientPtr a;
};

}  // namespace timeline_test
