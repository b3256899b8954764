// The start-up load's first stage against the test homeserver: a restored session reads the room
// list the previous session's read left in the account's cache, while the homeserver still holds
// its first sync, so the workspace can show the rooms before the homeserver answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "accounts/identity.h"
#include "accounts/saved_sessions.h"
#include "matrix/sync_loop/sync_loop.h"
#include "matrix_session/session_fixture.h"
#include "ui/session_port/loops.h"
#include "ui/session_port/room_caches.h"

using namespace tovren;

namespace {

class SessionPortStartup : public matrix::SessionTest {
 protected:
  void TearDown() override {
    if (session) ui::stop_sync_loop(session);
    hs_.clear_faults();
    matrix::SessionTest::TearDown();
  }
  matrix::SessionPtr session;
};

std::vector<std::string> ids(const std::vector<RoomSummary>& rooms) {
  std::vector<std::string> out;
  for (const RoomSummary& r : rooms) out.push_back(r.id);
  return out;
}

TEST_F(SessionPortStartup, ASecondStartReadsTheCachedListBeforeTheHomeserverAnswers) {
  session = signed_in("alice");
  ASSERT_TRUE(session);
  auto alice = hs_.login("alice", "pw-alice");
  const std::string lobby = hs_.create_room(alice, {{"name", "Lobby"}});
  const std::string notes = hs_.create_room(alice, {{"name", "Notes"}});
  sync(session);

  // Before any read there is no cache: the stage is empty, not an error. (Outcomes hold their
  // session, so they go before the session is released.)
  std::vector<std::string> first_ids;
  {
    auto none = test::run(ui::load_cached_room_list_read(session, 1, ui::navigation_state_path(session)));
    EXPECT_EQ(none.session, session);
    EXPECT_TRUE(none.value.rooms.empty());
    auto first = test::run(ui::load_rooms(session, 1));
    ASSERT_TRUE(first.value) << first.value.error().full_text();
    ASSERT_EQ(first.value->size(), 2u);
    first_ids = ids(*first.value);
  }

  auto saved = matrix::saved_session_of(*session);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(test::run(save_session(data_dir(), *saved)));
  const std::string id = account_identifier(saved->homeserver, saved->session.user_id);
  session.reset();
  wait_until_closed(saved_account_from_session(*saved));

  // The second start: the homeserver is slow and holds every sync.
  hs_.set_fault({{"delay_ms", 200}, {"hang_sync", true}});
  auto restored = test::run(matrix::restore_saved_account(id, {}, [] { return true; }));
  ASSERT_TRUE(restored) << matrix::error_text(restored.error());
  ASSERT_TRUE(*restored && (*restored)->session);
  session = (*restored)->session->ptr;
  ui::SyncLoopEnds ends = ui::start_sync_loop(session);
  ASSERT_TRUE(ends.running());

  auto cached = test::run(ui::load_cached_room_list_read(session, 7, ui::navigation_state_path(session)));
  EXPECT_EQ(cached.session, session);
  EXPECT_EQ(cached.generation, 7u);
  const std::vector<RoomSummary>& rooms = cached.value.rooms;
  EXPECT_EQ(ids(rooms), first_ids) << "the previous read's list, in its order";
  EXPECT_TRUE(std::any_of(rooms.begin(), rooms.end(), [&](const RoomSummary& r) { return r.id == lobby && r.name == "Lobby"; }));
  EXPECT_TRUE(std::any_of(rooms.begin(), rooms.end(), [&](const RoomSummary& r) { return r.id == notes && r.name == "Notes"; }));

  // Only now does the homeserver answer the held sync.
  hs_.clear_faults();
  auto report = test::run(ends.next_report());
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, ui::SyncReport()) << "the first sync of the second start succeeds";
}

}  // namespace
