// What another member's burst does to the open room when the homeserver cuts the sync's timeline
// short: the window's sync brings only the newest messages and a gap before them, which the
// program fills from the homeserver; every message then shows once, in order. And a room of a few
// thousand members, whose member panel counts them all and finds one who joined last. Another
// room's slow history holds back no message of the open room.
#include <QQuickItem>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::testing {
namespace gap_fill_window_test {

std::string burst_body(int i) { return "Burst message " + std::to_string(i); }

// The bodies of the open room's rows that belong to the burst, in the order drawn.
std::vector<std::string> burst_rows(WindowSession& session) {
  std::vector<std::string> out;
  for (const auto& row : session.root()->timeline()->row_model().rows()) {
    if (row.message.body.rfind("Burst message ", 0) == 0) out.push_back(row.message.body);
  }
  return out;
}

TEST(GapFillWindow, ABurstCutShortByTheHomeserverShowsEveryMessageOnceInOrder) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  std::string room = hs.create_room(bob, {{"name", "Lobby"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  hs.send_message(bob, room, "Welcome, everyone.");
  open_room(session, room, QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Welcome, everyone."));

  // The homeserver gives at most 5 events of a room per sync; the window's next sync is held
  // while bob sends 80 messages, so it comes back limited with a gap of 75 before its events.
  constexpr int count = 80;
  hs.set_config({{"sync_timeline_limit", 5}});
  hold_syncs(session, [&] { hs.send_message(bob, room, burst_body(0)); });
  for (int i = 1; i < count; ++i) hs.send_message(bob, room, burst_body(i));
  hs.clear_faults();

  std::vector<std::string> expected;
  for (int i = 0; i < count; ++i) expected.push_back(burst_body(i));
  session.wait_for_text(QString::fromStdString(burst_body(count - 1)));
  const bool all = QTest::qWaitFor([&] { return burst_rows(session).size() >= expected.size(); }, 30000);
  EXPECT_TRUE(all) << burst_rows(session).size() << " of " << count << " burst messages shown";
  EXPECT_EQ(burst_rows(session), expected);
  // The message before the burst is still there, above it.
  session.wait_for_text(QStringLiteral("Welcome, everyone."));

  // A second burst while the window keeps syncing: still each once, in order.
  for (int i = count; i < 2 * count; ++i) {
    hs.send_message(bob, room, burst_body(i));
    expected.push_back(burst_body(i));
  }
  session.wait_for_text(QString::fromStdString(burst_body(2 * count - 1)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return burst_rows(session).size() >= expected.size(); }, 30000));
  EXPECT_EQ(burst_rows(session), expected);
  session.screenshot(QStringLiteral("gap-filled-burst"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Another room's history is slow to come from the homeserver: the open room's news does not wait
// for it.
TEST(GapFillWindow, AnotherRoomsSlowHistoryHoldsBackNoMessage) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  const std::string busy = hs.create_room(bob, {{"name", "Busy"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lobby);
  hs.join_room(alice, busy);
  hs.send_message(bob, lobby, "Welcome, everyone.");
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Welcome, everyone."));

  // A burst in the other room leaves a gap there, whose history the homeserver then holds back.
  hs.set_config({{"sync_timeline_limit", 5}});
  hs.set_fault({{"slow_path", "/messages"}, {"slow_ms", 20000}});
  hold_syncs(session, [&] { hs.send_message(bob, busy, burst_body(0)); });
  for (int i = 1; i < 40; ++i) hs.send_message(bob, busy, burst_body(i));
  hs.set_fault({{"hang_sync", false}});
  session.wait_for(q("room-" + busy), "visible", true);
  // Once the gap is there, a message in the open room shows while the held page is still on its way.
  const auto gap_seen = std::chrono::steady_clock::now();
  const std::string news = hs.send_message(bob, lobby, "Fresh news");
  wait_for_message(session, news);
  EXPECT_LT(std::chrono::steady_clock::now() - gap_seen, std::chrono::seconds(15))
      << "the message waited for the other room's history";
  hs.clear_faults();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(GapFillWindow, TheMemberPanelOfAThousandsStrongRoomCountsEveryoneAndFindsALateJoiner) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  std::string room = hs.create_room(bob, {{"name", "Crowd"}, {"preset", "public_chat"}});
  constexpr int crowd = 2259;
  hs.bulk_join(room, crowd, "crowd", "Crowd member ");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  hs.send_message(bob, room, "Hello, crowd.");
  open_room(session, room, QStringLiteral("Crowd"));
  session.wait_for_text(QStringLiteral("Hello, crowd."));

  session.click(QStringLiteral("toggle-members"));
  session.wait_for_text(QString::number(crowd + 2) + QStringLiteral(" members"));

  // Someone joins while the panel is open; the homeserver's limited syncs leave out their join.
  TestUser zed = join_left_out_of_the_timeline(hs, room, bob, "zed", "Zelda Latecomer");
  session.wait_for_text(QStringLiteral("After the join 3"));
  session.wait_for_text(QString::number(crowd + 3) + QStringLiteral(" members"));

  enter(session, QStringLiteral("member-search"), QStringLiteral("zelda"));
  session.wait_for(QStringLiteral("member-list"), "count", 1);
  session.wait_for(QStringLiteral("member-") + QString::fromStdString(zed.user_id), "visible", true);
  session.screenshot(QStringLiteral("member-panel-late-joiner"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace gap_fill_window_test
}  // namespace tovren::testing
