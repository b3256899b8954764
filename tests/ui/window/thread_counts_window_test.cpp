// A thread root shows the homeserver's count of its replies, not only the replies this device holds:
// the count the server bundled with the root when it served it again, and each reply that came after.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "signed_in_window.h"

namespace tovren::testing {
namespace thread_counts_window_test {

// The root row's reply count as drawn (empty when none is drawn).
QString shown_count(WindowSession& session, const std::string& root) {
  QQuickItem* count = shown_child(wait_for_message(session, root), QStringLiteral("thread-reply-count"));
  return count ? count->property("text").toString() : QString();
}

// An array nested `depth` levels deep.
nlohmann::json nested(int depth) {
  nlohmann::json n = nlohmann::json::array();
  for (int i = 1; i < depth; ++i) n = nlohmann::json::array({std::move(n)});
  return n;
}

TEST(ThreadCountsWindow, ARootShowsTheServersCountAndTheRepliesAfterIt) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Thirty ideas, one thread");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, root);

  // Thirty replies while the window's sync waits, ten of them nested too deep for any reader to
  // hold. The sync then brings only the last three; filling the gap before them brings the root
  // again, with the server's count, and the other replies but the ten.
  hs.set_config({{"sync_timeline_limit", 3}});
  hold_syncs(session, [&] { hs.send_message(bob, room, "Replies below"); });
  for (int i = 1; i <= 30; ++i) {
    if (i % 3 == 0 && i < 30) {
      hs.send_event(bob, room, "m.room.message",
                    {{"msgtype", "m.text"},
                     {"body", "idea " + std::to_string(i)},
                     {"n", nested(300)},
                     {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}, {"is_falling_back", true},
                                       {"m.in_reply_to", {{"event_id", root}}}}}});
    } else {
      thread_reply(hs, bob, room, root, "idea " + std::to_string(i));
    }
  }
  hs.clear_faults();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_count(session, root) == QStringLiteral("30 replies"); }, 20000))
      << shown_count(session, root).toStdString();

  // A reply after the server counted: one more.
  thread_reply(hs, bob, room, root, "idea 31");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_count(session, root) == QStringLiteral("31 replies"); }, 20000))
      << shown_count(session, root).toStdString();
  session.screenshot(QStringLiteral("thread-server-count"));

  // The thread list shows the same count.
  session.click(QStringLiteral("browse-threads"));
  session.wait_for(QStringLiteral("thread-row-started-by"), "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return session.item(QStringLiteral("thread-row-started-by"))->property("text").toString().endsWith(QStringLiteral("31 replies"));
  }, 20000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace thread_counts_window_test
}  // namespace tovren::testing
