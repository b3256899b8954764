// The open room as it lives: messages another user sends while the room is open come in through
// the program's own sync loop, the room list and the timeline, and show in the window in order;
// their edits, reactions, thread replies and deletions change the rows shown in place.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace live_timeline_window_test {

TEST(LiveTimelineWindow, AnotherUsersMessagesAppearInTheOpenRoomAsTheyArrive) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  std::string room = hs.create_room(bob, {{"name", "Lobby"}, {"topic", "Where everyone meets"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  hs.send_message(bob, room, "Welcome, everyone.");

  // The room the account joined after signing in reaches the sidebar through the sync.
  open_room(session, room, QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Welcome, everyone."));

  // Each message sent while the room is open shows under the one before it.
  const std::string first = hs.send_message(bob, room, "Is anyone here?");
  QQuickItem* first_row = wait_for_message(session, first);
  const std::string second = hs.send_message(bob, room, "Games at eight, then.");
  QQuickItem* second_row = wait_for_message(session, second);
  session.wait_for_text(QStringLiteral("Games at eight, then."));
  EXPECT_LT(first_row->mapToScene({0, 0}).y(), second_row->mapToScene({0, 0}).y());
  EXPECT_EQ(first_row->property("senderName").toString(), QStringLiteral("bob"));
  EXPECT_EQ(second_row->property("body").toString(), QStringLiteral("Games at eight, then."));

  session.screenshot(QStringLiteral("workspace-live"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(LiveTimelineWindow, AnotherUsersEditsReactionsRepliesAndDeletionsChangeTheShownRows) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  hs.send_message(bob, room, "Welcome, everyone.");
  open_room(session, room, QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Welcome, everyone."));

  const std::string plan = hs.send_message(bob, room, "Games at eight?");
  const std::string snacks = hs.send_message(bob, room, "Who brings snacks?");
  QQuickItem* plan_row = wait_for_message(session, plan);
  QQuickItem* snacks_row = wait_for_message(session, snacks);
  auto body_of = [&](const std::string& event_id) { return wait_for_message(session, event_id)->property("body").toString(); };

  // An edit: the row shows the latest text, in its place.
  hs.send_event(bob, room, "m.room.message",
                {{"msgtype", "m.text"},
                 {"body", "* Games at nine?"},
                 {"m.new_content", {{"msgtype", "m.text"}, {"body", "Games at nine?"}}},
                 {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", plan}}}});
  EXPECT_TRUE(QTest::qWaitFor([&] { return body_of(plan) == QStringLiteral("Games at nine?"); }, 15000)) << body_of(plan).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_child(wait_for_message(session, plan), QStringLiteral("message-edited")) != nullptr; }, 15000));

  // A reaction shows as a chip, and its redaction takes the chip away.
  const std::string cheers =
      hs.send_event(bob, room, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", snacks}, {"key", "🎉"}}}});
  const QString chip = QStringLiteral("message-reaction-%1-0").arg(snacks_row->property("index").toInt());
  session.wait_for(chip + QStringLiteral("-count"), "text", QStringLiteral("1"));
  hs.request("PUT", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/redact/" + TestHomeserver::encode(cheers) + "/t1",
             nlohmann::json::object(), bob.access_token);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* shown = session.item(chip);
    return !shown || !shown->isVisible();
  }, 15000));

  // A thread reply counts on its root's summary and stays out of the conversation.
  const std::string reply = thread_reply(hs, bob, room, snacks, "Me, chips");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* count = shown_child(wait_for_message(session, snacks), QStringLiteral("thread-reply-count"));
    return count && count->property("text").toString() == QStringLiteral("1 reply");
  }, 15000));

  // A deletion: the row stays in its place as deleted.
  hs.request("PUT", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/redact/" + TestHomeserver::encode(plan) + "/t2",
             nlohmann::json::object(), bob.access_token);
  EXPECT_TRUE(QTest::qWaitFor([&] { return body_of(plan) == QStringLiteral("Message deleted"); }, 15000)) << body_of(plan).toStdString();
  const std::string last = hs.send_message(bob, room, "See you there.");
  QQuickItem* last_row = wait_for_message(session, last);
  plan_row = wait_for_message(session, plan);
  snacks_row = wait_for_message(session, snacks);
  EXPECT_LT(plan_row->mapToScene({0, 0}).y(), snacks_row->mapToScene({0, 0}).y());
  EXPECT_LT(snacks_row->mapToScene({0, 0}).y(), last_row->mapToScene({0, 0}).y());
  const auto& shown = *session.root()->state().timeline.messages;
  EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [&](const ChatMessage& m) { return m.event_id == reply; }))
      << "the reply shows in the thread, not the conversation";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace live_timeline_window_test
}  // namespace tovren::testing
