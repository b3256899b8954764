// The loops' session-side bodies against the test homeserver: another user's message reaches what
// a refresh pass takes (notice, room list, newest page); the sync loop's reports follow failing
// syncs, their recovery and a rejected session, as the connection banner shows them.
#include <gtest/gtest.h>

#include <algorithm>

#include "matrix/sync_loop/sync_loop.h"
#include "matrix_session/session_fixture.h"
#include "ui/session_port/loops.h"

using namespace tovren;
using tovren::ui::ConnectionStatus;
using tovren::ui::SyncReport;

namespace {

// Each test signs one account in and drives the ui functions to completion through test::run,
// while hs_ acts as the other user, the other device or the failing server. Two tests start the
// background sync loop; the first syncs by hand and the last pushes items straight into the
// session's inbox. The session lives in the fixture, so TearDown can stop a running loop even when
// an ASSERT has left the test early. The pause timings are shared state, replaced before a loop
// starts and put back only after it has been stopped.
class SessionPortLoops : public matrix::SessionTest {
 protected:
  void SetUp() override {
    matrix::SessionTest::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so this one has to ask
    // before it goes on.
    if (IsSkipped()) return;
    saved_timings = matrix::sync_loop_timings();
    // Short pause units keep the test quick; the back-off schedule itself is unchanged.
    matrix::sync_loop_timings() = {std::chrono::milliseconds(5), std::chrono::milliseconds(20000), std::chrono::milliseconds(0)};
  }
  void TearDown() override {
    // The pointer is still empty if the test was skipped or the sign-in failed. Stopping comes
    // first, so the loop is not left running while the faults and timings change.
    if (session) ui::stop_sync_loop(session);
    hs_.clear_faults();
    matrix::sync_loop_timings() = saved_timings;
    matrix::SessionTest::TearDown();
  }

  // The result has two layers. The outer optional is empty once the loop has ended; the inner
  // report is empty while the connection is healthy and holds a status otherwise. Tests therefore
  // check both layers before reading a kind.
  std::optional<SyncReport> next(const ui::SyncLoopEnds& ends) { return test::run(ends.next_report()); }

  matrix::SyncLoopTimings saved_timings;
  matrix::SessionPtr session;
};

}  // namespace

TEST_F(SessionPortLoops, AnotherUsersMessageReachesTheRefreshRound) {
  session = signed_in("alice");
  ASSERT_TRUE(session);
  // A second login to the session's account: requests made with it go to the homeserver without
  // passing through the session under test.
  auto alice = hs_.login("alice", "pw-alice");
  auto bob = hs_.register_user("bob", "pw-bob");
  std::string room = hs_.create_room(alice, {{"name", "Lobby"}});
  hs_.invite(alice, room, bob.user_id);
  hs_.join_room(bob, room);
  sync(session);
  ui::take_session_notices(session);  // what the first sync brought

  // The run of spaces and the line break are deliberate: the loaded page must return the body
  // unchanged, which the comparison further down checks.
  hs_.send_message(bob, room, "hello   from\nbob");
  sync(session);
  ui::SessionNotices notices = ui::take_session_notices(session);
  auto item = std::find_if(notices.items.begin(), notices.items.end(), [&](const ui::SessionNotice& n) {
    return n.room_id == room && n.sender == bob.user_id;
  });
  ASSERT_NE(item, notices.items.end());
  EXPECT_TRUE(item->may_notify);
  EXPECT_FALSE(item->verification_request);
  EXPECT_FALSE(item->thread_root);
  EXPECT_TRUE(ui::take_session_notices(session).items.empty()) << "a take empties the session's list";

  auto rooms = test::run(ui::load_rooms(session));
  EXPECT_EQ(rooms.session, session);
  ASSERT_TRUE(rooms.value) << rooms.value.error().full_text();
  EXPECT_TRUE(std::any_of(rooms.value->begin(), rooms.value->end(), [&](const RoomSummary& r) { return r.id == room && r.name == "Lobby"; }));

  auto page = test::run(ui::load_newest_messages(session, room));
  EXPECT_EQ(page.session, session);
  ASSERT_TRUE(page.value) << page.value.error().full_text();
  EXPECT_EQ(page.value->room_id, room);
  ASSERT_FALSE(page.value->messages.empty());
  // Bob's message was the last event sent, so finding it at the back also pins the page's order to
  // oldest first.
  EXPECT_EQ(page.value->messages.back().sender, bob.user_id);
  EXPECT_EQ(page.value->messages.back().body, "hello   from\nbob");
  EXPECT_EQ(ui::session_user(session), std::optional<std::string>(alice.user_id));

  // A reply in a thread names the thread's root, so its notification can open the thread.
  const std::string root = page.value->messages.back().event_id;
  hs_.send_event(bob, room, "m.room.message",
                 {{"msgtype", "m.text"}, {"body", "in the thread"}, {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}}}});
  sync(session);
  ui::SessionNotices replies = ui::take_session_notices(session);
  // Bob sent the thread's root as well, so the body, not the sender, picks out the reply.
  auto reply = std::find_if(replies.items.begin(), replies.items.end(), [&](const ui::SessionNotice& n) {
    return n.room_id == room && n.body == "in the thread";
  });
  ASSERT_NE(reply, replies.items.end());
  EXPECT_TRUE(reply->may_notify);
  EXPECT_EQ(reply->thread_root, root);
}

TEST_F(SessionPortLoops, FailingSyncsReportOfflineAndRecoveryReportsHealthy) {
  session = signed_in("carol");
  ASSERT_TRUE(session);
  // Set after the sign-in and before the loop starts, so that the loop's requests meet the fault
  // and the sign-in does not. The three failures together give one Offline report; the report
  // after it is already the healthy one.
  hs_.set_fault({{"fail_count", 3}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}});
  ui::SyncLoopEnds ends = ui::start_sync_loop(session);
  ASSERT_TRUE(ends.running());
  auto failed = next(ends);
  ASSERT_TRUE(failed);
  ASSERT_TRUE(*failed);
  EXPECT_EQ((*failed)->kind, ConnectionStatus::Kind::Offline);
  EXPECT_EQ((*failed)->detail, "M_UNKNOWN: Failure injected by the test fault switch");
  // The retry cuts the back-off short; the next report is the recovery, healthy (no banner).
  ends.wake();
  auto recovered = next(ends);
  ASSERT_TRUE(recovered);
  EXPECT_EQ(*recovered, SyncReport());
}

TEST_F(SessionPortLoops, ARejectedTokenReportsSignInRequiredAndEndsTheLoop) {
  session = signed_in("dave");
  ASSERT_TRUE(session);
  ui::SyncLoopEnds ends = ui::start_sync_loop(session);
  auto first = next(ends);
  ASSERT_TRUE(first);
  // The first success is reported even though no failure came before it. Waiting for it also
  // ensures that the logout below hits a loop that was working.
  EXPECT_EQ(*first, SyncReport()) << "the first sync succeeds";
  // Signing out every device elsewhere ends the session's access and refresh tokens alike.
  auto other = hs_.login("dave", "pw-dave");
  ASSERT_EQ(hs_.request("POST", "/_matrix/client/v3/logout/all", nlohmann::json::object(), other.access_token).status, 200);
  auto rejected = next(ends);
  ASSERT_TRUE(rejected);
  ASSERT_TRUE(*rejected);
  EXPECT_EQ((*rejected)->kind, ConnectionStatus::Kind::SignInRequired);
  // This compares the outer optional: a healthy report would be a present outer value with an
  // empty one inside, and would not match.
  EXPECT_EQ(next(ends), std::nullopt) << "the loop has ended";
}

TEST_F(SessionPortLoops, DiscardingRoomNoticesKeepsVerificationRequests) {
  session = signed_in("erin");
  ASSERT_TRUE(session);
  matrix::PendingSessionItem room_item{"!r:localhost", {"$e"}, "@x:localhost", "hi", {}, true};
  // The body carries a marker and the flow's id: "verification-request:$flow" comes out of the
  // take as verification_request "$flow", without the marker.
  matrix::PendingSessionItem request{"", {}, "@erin:localhost", "verification-request:$flow", {}, false};
  session->inboxes.pending_items->push(room_item);
  session->inboxes.pending_items->push(request);
  ui::discard_room_notices(session);
  auto kept = ui::take_session_notices(session).items;
  // Two items went in and one may remain; the size is asserted because the next lines index into
  // the list.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].verification_request, std::optional<std::string>("$flow"));
  EXPECT_EQ(kept[0].sender, std::optional<std::string>("@erin:localhost"));
}
