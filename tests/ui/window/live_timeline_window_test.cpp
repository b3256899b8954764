// The open room as it lives: messages another user sends while the room is open come in through
// the program's own sync loop, the room list and the timeline, and show in the window in order.
#include <QQuickItem>

#include <gtest/gtest.h>

#include "signed_in_window.h"

namespace tovren::testing {
namespace {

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

}  // namespace
}  // namespace tovren::testing
