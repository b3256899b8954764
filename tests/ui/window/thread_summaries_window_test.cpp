// A thread's root in the conversation shows how many replies it has and when the last came; the
// control opens the thread in the thread pane.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "signed_in_window.h"

namespace tovren::testing {
namespace thread_summaries_window_test {

// Seeds two threads on the homeserver before the room is opened, one with a single reply and one
// with replies from two members, so both the singular and the plural summary are checked. The
// second root's summary is then clicked to open its thread.
TEST(ThreadSummariesWindow, AThreadsRootShowsItsReplyCountAndLastReply) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string one = hs.send_message(bob, room, "Who brings the board?");
  thread_reply(hs, bob, room, one, "I can");
  const std::string two = hs.send_message(bob, room, "And snacks?");
  thread_reply(hs, bob, room, two, "Me");
  thread_reply(hs, alice, room, two, "Me too");
  open_room(session, room, QStringLiteral("Lobby"));

  QQuickItem* single = wait_for_message(session, one);
  QQuickItem* pair = wait_for_message(session, two);
  // The control's name ends in its row's index, not the event id; it is read once, so the row must
  // keep that index while the wait below runs.
  const QString summary_name = QStringLiteral("open-message-thread-") + QString::number(pair->property("index").toInt());
  QQuickItem* summary = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (summary = shown_child(pair, summary_name)) != nullptr; }, 15000));
  // Looked up anew on each poll, so a label that is missing or still shows another count only
  // prolongs the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* count = shown_child(pair, QStringLiteral("thread-reply-count"));
    return count && count->property("text").toString() == QStringLiteral("2 replies");
  }, 15000));
  // Only the fixed prefix is compared, since the rest depends on when the reply came.
  EXPECT_TRUE(shown_child(pair, QStringLiteral("thread-last-reply"))->property("text").toString().startsWith(QStringLiteral("Last reply ")));
  EXPECT_EQ(accessible_name(summary), QStringLiteral("Open thread, 2 replies"));
  QQuickItem* one_count = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (one_count = shown_child(single, QStringLiteral("thread-reply-count"))) != nullptr; }, 15000));
  EXPECT_EQ(one_count->property("text").toString(), QStringLiteral("1 reply"));

  session.screenshot(QStringLiteral("thread-summary"));
  // The control opens the thread beside the conversation.
  EXPECT_TRUE(summary->isEnabled());
  // mouseClick takes window coordinates: with the unscaled control at (300, 200), the click lands
  // at (312, 212).
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, summary->mapToScene(QPointF(12, 12)).toPoint());
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  // Only the second thread has this reply, so its text tells the two threads apart.
  session.wait_for_text(QStringLiteral("Me too"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace thread_summaries_window_test
}  // namespace tovren::testing
