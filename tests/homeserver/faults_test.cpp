#include <future>

#include "client_api.h"

namespace tovren::testing {
namespace {

TEST(HomeserverFaults, FailDropHangAndClear) {
  TestHomeserver hs;
  auto alice = hs.register_user("alice", "pw");
  hs.set_fault({{"fail_count", 2}, {"fail_status", 429}, {"retry_after_ms", 1500}});
  for (int i = 0; i < 2; ++i) {
    auto r = hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token);
    EXPECT_MATRIX_ERROR(r, 429, "M_LIMIT_EXCEEDED");
    EXPECT_EQ(r.body["retry_after_ms"], 1500);
  }
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 200);

  hs.set_fault({{"fail_count", 1}, {"fail_status", 502}, {"fail_errcode", "M_UNKNOWN"}});
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 502);

  hs.set_fault({{"drop_count", 1}});
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 0);
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 200);

  std::string since = hs.sync(alice)["next_batch"];
  hs.set_fault({{"hang_sync", true}});
  auto hanging = std::async(std::launch::async, [&] { return hs.sync(alice, since, 0); });
  // Other requests still answer while a sync hangs.
  std::string room = hs.create_room(alice);
  EXPECT_EQ(hanging.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  hs.clear_faults();
  json s = hanging.get();
  EXPECT_TRUE(s["rooms"]["join"].contains(room));

  hs.set_fault({{"delay_ms", 50}});
  EXPECT_EQ(hs.request("GET", "/_tovren_test/faults").body["delay_ms"], 50);
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 200);
}

// A fault narrowed to /sync: the sync loop fails while every other request answers, and the
// other requests do not use the failures up.
TEST(HomeserverFaults, FailPathNarrowsFailuresAndDropsToSync) {
  TestHomeserver hs;
  auto alice = hs.register_user("alice", "pw");
  const std::string sync = kV3 + "/sync?timeout=0";
  hs.set_fault({{"fail_count", 2}, {"fail_status", 502}, {"fail_errcode", "M_UNKNOWN"}, {"fail_path", "/sync"}});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 200);
  std::string room = hs.create_room(alice);
  EXPECT_MATRIX_ERROR(hs.request("GET", sync, nullptr, alice.access_token), 502, "M_UNKNOWN");
  EXPECT_EQ(hs.request("GET", "/_tovren_test/faults").body["fail_count"], 1);
  EXPECT_EQ(hs.request("GET", sync, nullptr, alice.access_token).status, 502);
  auto recovered = hs.request("GET", sync, nullptr, alice.access_token);
  ASSERT_EQ(recovered.status, 200);
  EXPECT_TRUE(recovered.body["rooms"]["join"].contains(room));

  hs.set_fault({{"drop_count", 1}});  // fail_path stays until the faults are cleared
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 200);
  EXPECT_EQ(hs.request("GET", sync, nullptr, alice.access_token).status, 0);
  EXPECT_EQ(hs.request("GET", sync, nullptr, alice.access_token).status, 200);

  hs.clear_faults();
  EXPECT_EQ(hs.request("GET", "/_tovren_test/faults").body["fail_path"], "");
  hs.set_fault({{"fail_count", 1}});  // no path: the next request of any kind fails
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 500);

  // The first matching requests may be let through: here the second sync fails, and other
  // requests do not count.
  hs.set_fault({{"fail_count", 1}, {"fail_path", "/sync"}, {"pass_count", 1}});
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 200);
  EXPECT_EQ(hs.request("GET", sync, nullptr, alice.access_token).status, 200);
  EXPECT_EQ(hs.request("GET", "/_tovren_test/faults").body["pass_count"], 0);
  EXPECT_MATRIX_ERROR(hs.request("GET", sync, nullptr, alice.access_token), 500, "M_UNKNOWN");
  EXPECT_EQ(hs.request("GET", sync, nullptr, alice.access_token).status, 200);
}

// A fault narrowed to one room's history: reads of other rooms' history and other requests about
// the room answer and leave the count alone.
TEST(HomeserverFaults, FailRoomNarrowsFailuresToOneRoomsRequests) {
  TestHomeserver hs;
  auto alice = hs.register_user("alice", "pw");
  const std::string target = hs.create_room(alice);
  const std::string other = hs.create_room(alice);
  auto messages = [&](const std::string& room) {
    return hs.request("GET", kV3 + "/rooms/" + TestHomeserver::encode(room) + "/messages?dir=b&limit=5", nullptr, alice.access_token);
  };
  hs.set_fault({{"fail_count", 1}, {"fail_path", "/messages"}, {"fail_room", target}});
  EXPECT_EQ(messages(other).status, 200);
  EXPECT_EQ(hs.request("GET", kV3 + "/rooms/" + TestHomeserver::encode(target) + "/joined_members", nullptr, alice.access_token).status, 200);
  EXPECT_EQ(hs.request("GET", "/_tovren_test/faults").body["fail_count"], 1);
  EXPECT_MATRIX_ERROR(messages(target), 500, "M_UNKNOWN");
  EXPECT_EQ(messages(target).status, 200);
  EXPECT_EQ(hs.request("GET", "/_tovren_test/faults").body["fail_room"], target);
}

}  // namespace
}  // namespace tovren::testing
