// Threads from the window: a root's summary opens the thread pane, a reply written there reaches
// the homeserver as a reply in the thread and both sides count it, the follow control follows and
// unfollows the thread on the homeserver, and the header's thread browser lists the room's threads
// with their activity.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "signed_in_window.h"

namespace tovren::testing {
namespace {

std::string subscription_path(const std::string& room, const std::string& root) {
  return "/_matrix/client/unstable/io.element.msc4306/rooms/" + TestHomeserver::encode(room) + "/thread/" +
         TestHomeserver::encode(root) + "/subscription";
}

// The root's thread summary as the homeserver bundles it for `user`.
nlohmann::json server_summary(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& root) {
  auto event = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/event/" + TestHomeserver::encode(root),
                          nullptr, user.access_token);
  return event.body.value("/unsigned/m.relations/m.thread"_json_pointer, nlohmann::json::object());
}

QString text_of(WindowSession& session, const QString& name, const QString& within = {}) {
  QQuickItem* item = within.isEmpty() ? session.item(name) : session.item_within(within, name);
  return item ? item->property("text").toString() : QString();
}

QQuickItem* open_summary(WindowSession& session, QQuickItem* row) {
  const QString name = QStringLiteral("open-message-thread-") + QString::number(row->property("index").toInt());
  QQuickItem* summary = nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (summary = shown_child(row, name)) != nullptr; }, 15000));
  return summary;
}

TEST(ThreadsWindow, ASummaryOpensThePaneWhereARepliesGoesOutInTheThreadAndTheThreadIsFollowed) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Who brings the board?");
  const std::string first = thread_reply(hs, bob, room, root, "I can bring Catan");
  open_room(session, room, QStringLiteral("Lobby"));

  QQuickItem* row = wait_for_message(session, root);
  QQuickItem* summary = open_summary(session, row);
  ASSERT_NE(summary, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* count = shown_child(row, QStringLiteral("thread-reply-count"));
    return count && count->property("text").toString() == QStringLiteral("1 reply");
  }, 15000));
  EXPECT_TRUE(summary->isEnabled());
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, summary->mapToScene(QPointF(12, 12)).toPoint());

  // The pane shows the root and the reply the homeserver holds; the follow state is read from it.
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  session.wait_for_text(QStringLiteral("I can bring Catan"));
  session.wait_for(QStringLiteral("thread-follow"), "opacity", 1.0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return accessible_name(session.item(QStringLiteral("thread-follow"))) == QStringLiteral("Follow thread"); }, 15000));
  EXPECT_EQ(accessible_description(session.item(QStringLiteral("thread-follow"))), QStringLiteral("Not following thread · Click to follow"));

  // Follow, then unfollow: the notice says so and the homeserver holds (then drops) the subscription.
  session.click(QStringLiteral("thread-follow"));
  session.wait_for(QStringLiteral("thread-follow-notice"), "text", QStringLiteral("Following thread"));
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("thread-follow"))), QStringLiteral("Unfollow thread"));
  auto followed = hs.request("GET", subscription_path(room, root), nullptr, alice.access_token);
  EXPECT_EQ(followed.status, 200) << followed.raw;
  EXPECT_EQ(followed.body.value("automatic", true), false) << "following asks for a manual subscription";
  session.click(QStringLiteral("thread-follow"));
  session.wait_for(QStringLiteral("thread-follow-notice"), "text", QStringLiteral("Thread unfollowed"));
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("thread-follow"))), QStringLiteral("Follow thread"));
  EXPECT_EQ(hs.request("GET", subscription_path(room, root), nullptr, alice.access_token).status, 404);

  // A reply typed in the pane goes out as a reply in the thread.
  enter(session, QStringLiteral("thread-composer-input"), QStringLiteral("Count me in"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("thread-composer-input"), "text", QString());
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto relations = hs.request("GET", "/_matrix/client/v1/rooms/" + TestHomeserver::encode(room) + "/relations/" +
                                           TestHomeserver::encode(root) + "/m.thread",
                                nullptr, bob.access_token);
    for (const auto& e : relations.body.value("chunk", nlohmann::json::array()))
      if (e.value("/content/body"_json_pointer, std::string()) == "Count me in") sent = e;
    return !sent.is_null();
  }, 20000));
  EXPECT_EQ(sent["sender"], alice.user_id);
  EXPECT_EQ(sent["content"]["m.relates_to"]["rel_type"], "m.thread");
  EXPECT_EQ(sent["content"]["m.relates_to"]["event_id"], root);
  EXPECT_EQ(sent["content"]["m.relates_to"]["is_falling_back"], true);
  EXPECT_EQ(sent["content"]["m.relates_to"]["m.in_reply_to"]["event_id"], root);

  // Both sides count it: the other member's view of the root, and the summary under the root here.
  EXPECT_EQ(server_summary(hs, bob, room, root).value("count", 0), 2);
  session.wait_for_text(QStringLiteral("Count me in"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* count = shown_child(wait_for_message(session, root), QStringLiteral("thread-reply-count"));
    return count && count->property("text").toString() == QStringLiteral("2 replies");
  }, 20000));
  session.screenshot(QStringLiteral("thread-pane"));

  // The other member's reply reaches the open pane with the next sync.
  thread_reply(hs, bob, room, root, "Great, see you at eight");
  session.wait_for_text(QStringLiteral("Great, see you at eight"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* count = shown_child(wait_for_message(session, root), QStringLiteral("thread-reply-count"));
    return count && count->property("text").toString() == QStringLiteral("3 replies");
  }, 20000));

  session.click(QStringLiteral("close-thread"));
  session.wait_for(QStringLiteral("thread-pane"), "visible", false);
  (void)first;
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ThreadsWindow, TheBrowserListsTheRoomsThreadsWithTheirActivityAndOpensOne) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string board = hs.send_message(bob, room, "Who brings the board?");
  thread_reply(hs, bob, room, board, "I can");
  const std::string snacks = hs.send_message(bob, room, "And   snacks?\n\nAnyone");
  thread_reply(hs, bob, room, snacks, "Me");
  thread_reply(hs, alice, room, snacks, "Me too");
  hs.send_message(bob, room, "No thread here");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, board);

  session.click(QStringLiteral("browse-threads"));
  session.wait_for(QStringLiteral("thread-browser-popover"), "visible", true);
  const QString board_row = QStringLiteral("thread-root-") + QString::fromStdString(board);
  const QString snacks_row = QStringLiteral("thread-root-") + QString::fromStdString(snacks);
  session.wait_for(board_row, "visible", true);
  session.wait_for(snacks_row, "visible", true);
  EXPECT_EQ(accessible_name(session.item(snacks_row)), QStringLiteral("Open thread: And snacks? Anyone"));
  EXPECT_EQ(text_of(session, QStringLiteral("thread-row-started-by"), snacks_row), QStringLiteral("Started by bob · 2 replies"));
  EXPECT_EQ(text_of(session, QStringLiteral("thread-row-started-by"), board_row), QStringLiteral("Started by bob · 1 reply"));
  EXPECT_EQ(text_of(session, QStringLiteral("thread-row-activity"), board_row), QStringLiteral("Active just now"));
  session.wait_for_text(QStringLiteral("Recently active"));
  EXPECT_FALSE(session.item(QStringLiteral("more-threads"))->isVisible()) << "one page holds every thread";
  EXPECT_FALSE(session.item(QStringLiteral("thread-list-empty-title"))->isVisible());
  session.screenshot(QStringLiteral("thread-browser"));

  // The filter narrows the loaded threads; a phrase no thread has says so.
  enter(session, QStringLiteral("thread-filter-input"), QStringLiteral("  SNACKS "));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item(board_row) == nullptr; }, 10000));
  EXPECT_NE(session.item(snacks_row), nullptr);
  enter(session, QStringLiteral("thread-filter-input"), QStringLiteral("chess"));
  session.wait_for(QStringLiteral("thread-list-empty-title"), "text", QStringLiteral("No matching threads"));
  session.click(QStringLiteral("thread-filter-input"));
  session.key(Qt::Key_A, Qt::ControlModifier);
  session.key(Qt::Key_Backspace);
  session.wait_for(board_row, "visible", true);

  // Escape closes the browser; the header button opens it again, and a row opens its thread.
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("thread-browser-popover")) == nullptr; }, 10000));
  session.click(QStringLiteral("browse-threads"));
  session.wait_for(board_row, "visible", true);
  session.click(board_row);
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("thread-browser-popover")) == nullptr; }, 10000));
  session.wait_for_text(QStringLiteral("I can"));
  (void)alice;
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tovren::testing
