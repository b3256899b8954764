// Another user typing, as the user sees it against the test homeserver: with the member list open,
// Bob's row gets the typing badge with its dots while Bob types, and loses it when he stops; the
// newest message stays above the typing strip and the banner.
#include <QQuickItem>
#include <QTest>

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace typing_window_test {

void set_typing(TestHomeserver& hs, const TestUser& user, const std::string& room, bool typing) {
  const std::string path = "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/typing/" + TestHomeserver::encode(user.user_id);
  auto answer = hs.request("PUT", path, {{"typing", typing}, {"timeout", 30000}}, user.access_token);
  ASSERT_EQ(answer.status, 200) << answer.raw;
}

TEST(TypingWindow, AnotherUserTypingShowsTheDotsOnTheirMemberRowUntilTheyStop) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Chatter"}, {"preset", "public_chat"}});
  const std::string hello = hs.send_message(bob, room, "Hello there");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Chatter"));
  wait_for_message(session, hello);
  const QString bob_row = QStringLiteral("member-") + QString::fromStdString(bob.user_id);
  if (!shown(session, bob_row)) session.click(QStringLiteral("toggle-members"));
  session.wait_for(bob_row, "visible", true);
  EXPECT_EQ(shown_child(session.item(bob_row), QStringLiteral("member-typing-badge")), nullptr) << "nobody types yet";

  set_typing(hs, bob, room, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_child(session.item(bob_row), QStringLiteral("member-typing-badge")) != nullptr; }, 20000));
  QQuickItem* badge = shown_child(session.item(bob_row), QStringLiteral("member-typing-badge"));
  EXPECT_EQ(accessible_name(badge), QStringLiteral("Typing"));
  session.screenshot(QStringLiteral("member-typing"));

  set_typing(hs, bob, room, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_child(session.item(bob_row), QStringLiteral("member-typing-badge")) == nullptr; }, 20000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Whether the room's typing notices, as the user's sync reads them from `since` on, last name
// `typist`; none when no notice came. Moves `since` on.
std::optional<bool> typing_seen(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& typist,
                                std::string& since) {
  nlohmann::json sync = hs.sync(user, since);
  since = sync.value("next_batch", since);
  std::optional<bool> seen;
  const auto& joined = sync["rooms"]["join"];
  if (!joined.contains(room)) return seen;
  for (const auto& event : joined[room]["ephemeral"]["events"]) {
    if (event.value("type", "") != "m.typing") continue;
    seen = false;
    for (const auto& id : event["content"]["user_ids"])
      if (id == typist) seen = true;
  }
  return seen;
}

// Waits until Bob's sync reports Alice typing (`typing`) or not.
bool wait_for_typing_notice(TestHomeserver& hs, const TestUser& bob, const std::string& room, const std::string& alice,
                            bool typing, std::string& since, int deadline_ms) {
  return QTest::qWaitFor([&] { return typing_seen(hs, bob, room, alice, since) == typing; }, deadline_ms);
}

// Alice types: Bob's sync sees her typing notice, her own member row wears the badge, and the
// notice ends once she stops (the homeserver would keep it for its 30-second time-out): after
// the 10 seconds without a keystroke, and at once when she sends with Enter. Bob typing shows his
// name over her composer.
TEST(TypingWindow, OwnTypingReachesTheOtherUserAndEndsAfterTheTimeOutOrASend) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Porch");
  const std::string hello = hs.send_message(bob, room, "Anyone around?");
  open_room(session, room, QStringLiteral("Porch"));
  wait_for_message(session, hello);
  std::string since = hs.sync(bob).value("next_batch", "");

  session.click(QStringLiteral("composer-input"));
  session.type(QStringLiteral("I am"));
  ASSERT_TRUE(wait_for_typing_notice(hs, bob, room, alice.user_id, true, since, 15000)) << "Bob never saw Alice typing";
  const QString alice_row = QStringLiteral("member-") + QString::fromStdString(alice.user_id);
  if (!shown(session, alice_row)) session.click(QStringLiteral("toggle-members"));
  session.wait_for(alice_row, "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_child(session.item(alice_row), QStringLiteral("member-typing-badge")) != nullptr; }, 15000))
      << "Alice's own row has no typing badge while she types";
  // No keystroke for the notice's 10 seconds: it ends before the homeserver's 30-second expiry.
  ASSERT_TRUE(wait_for_typing_notice(hs, bob, room, alice.user_id, false, since, 25000)) << "Alice's typing notice never ended";
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_child(session.item(alice_row), QStringLiteral("member-typing-badge")) == nullptr; }, 15000));
  EXPECT_EQ(session.item(QStringLiteral("composer-input"))->property("text").toString(), QStringLiteral("I am"));

  // Typing again starts it again; Enter sends the text and ends it.
  session.click(QStringLiteral("composer-input"));
  session.type(QStringLiteral(" here"));
  ASSERT_TRUE(wait_for_typing_notice(hs, bob, room, alice.user_id, true, since, 15000));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());
  ASSERT_TRUE(wait_for_typing_notice(hs, bob, room, alice.user_id, false, since, 8000)) << "the send left the notice on";

  // Bob types: his name is on the line over Alice's composer until he stops.
  set_typing(hs, bob, room, true);
  session.wait_for(QStringLiteral("typing-line"), "visible", true);
  const QString names = session.item(QStringLiteral("typing-names"))->property("text").toString();
  EXPECT_TRUE(names == QStringLiteral("bob") || names.startsWith(QStringLiteral("Bob"))) << names.toStdString();
  EXPECT_TRUE(accessible_name(session.item(QStringLiteral("typing-line"))).endsWith(QStringLiteral("is typing…")));
  session.screenshot(QStringLiteral("composer-typing-line"));
  set_typing(hs, bob, room, false);
  session.wait_for(QStringLiteral("typing-line"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The typing notices of `user` in `room` the homeserver took, typing or not.
int notices_of(TestHomeserver& hs, const TestUser& user, const std::string& room, bool typing) {
  int count = 0;
  for (const auto& notice : hs.typing_notices())
    if (notice.value("room_id", "") == room && notice.value("user_id", "") == user.user_id && notice.value("typing", !typing) == typing)
      ++count;
  return count;
}

// Typing a message tells the homeserver once that Alice types, not once per keystroke: the notice
// goes out with the first keystroke (renewed only once it is half its 30 seconds old), and the send
// ends it with one not-typing notice, the emptied composer adding none.
TEST(TypingWindow, TypingAMessageSendsOneNoticeWhenTypingStartsNotOnePerKeystroke) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Porch");
  const std::string hello = hs.send_message(bob, room, "Anyone around?");
  open_room(session, room, QStringLiteral("Porch"));
  wait_for_message(session, hello);
  std::string since = hs.sync(bob).value("next_batch", "");

  session.click(QStringLiteral("composer-input"));
  const QString text = QStringLiteral("See you at the lake at 5!");
  ASSERT_EQ(text.size(), 25);
  const auto started = std::chrono::steady_clock::now();
  session.type(text);
  const auto typed_for = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(wait_for_typing_notice(hs, bob, room, alice.user_id, true, since, 15000)) << "Bob never saw Alice typing";
  const int renewals_possible = static_cast<int>(typed_for / std::chrono::seconds(15));
  const int typing = notices_of(hs, alice, room, true);
  EXPECT_GE(typing, 1);
  EXPECT_LE(typing, 1 + renewals_possible) << "one notice per keystroke";
  EXPECT_EQ(hs.typing_notices().front().value("timeout", 0), 30000);
  EXPECT_EQ(notices_of(hs, alice, room, false), 0);

  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());
  ASSERT_TRUE(wait_for_typing_notice(hs, bob, room, alice.user_id, false, since, 8000)) << "the send left the notice on";
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const auto& event : room_events(hs, bob, room))
      if (event["content"].value("body", "") == text.toStdString()) return true;
    return false;
  }, 15000)) << "the message never reached the room";
  EXPECT_EQ(notices_of(hs, alice, room, false), 1);
  EXPECT_EQ(notices_of(hs, alice, room, true), typing);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The newest message stays whole above what the column adds under it: the typing strip while Bob
// types, and the composer's room once the banner and the sign-in prompt come in.
TEST(TypingWindow, TheNewestMessageStaysAboveTheTypingStripAndTheBanner) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Chatter"}, {"preset", "public_chat"}});
  std::string newest;
  for (int i = 0; i < 40; ++i) newest = hs.send_message(bob, room, "Line " + std::to_string(i));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Chatter"));
  QQuickItem* row = wait_for_message(session, newest);
  ASSERT_NE(row, nullptr);
  auto bottom_of = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); };
  auto top_of = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };

  set_typing(hs, bob, room, true);
  session.wait_for(QStringLiteral("typing-line"), "visible", true);
  QQuickItem* strip = session.item(QStringLiteral("typing-line"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bottom_of(row) <= top_of(strip) + 0.5; }, 5000))
      << "the newest row ends at " << bottom_of(row) << ", the typing strip starts at " << top_of(strip);
  session.screenshot(QStringLiteral("typing-strip-over-the-newest-row"));
  set_typing(hs, bob, room, false);
  session.wait_for(QStringLiteral("typing-line"), "visible", false);

  // The session ends on the server; the sync already waiting brings one more message, the next is refused.
  hs.expire_tokens(alice.user_id, true);
  const std::string last = hs.send_message(bob, room, "Still there?");
  session.wait_for_text(QStringLiteral("Sign-in required"));
  row = wait_for_message(session, last);
  ASSERT_NE(row, nullptr);
  QQuickItem* composer = session.item(QStringLiteral("composer-box"));
  ASSERT_NE(composer, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bottom_of(row) <= top_of(composer) + 0.5; }, 5000))
      << "the newest row ends at " << bottom_of(row) << ", the composer starts at " << top_of(composer);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace typing_window_test
}  // namespace tovren::testing
