// Another user typing, as the user sees it against the test homeserver: with the member list open,
// Bob's row gets the typing badge with its dots while Bob types, and loses it when he stops.
#include <QQuickItem>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace {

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

}  // namespace
}  // namespace tovren::testing
