// A permalink to a message is clicked in another room: the message's room opens on that message,
// far back in its history, highlighted for a moment.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::testing {
namespace event_links_window_test {

TEST(EventLinksWindow, APermalinkToAMessageFarBackOpensItsRoomOnItHighlighted) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}});
  const std::string history = hs.create_room(bob, {{"name", "History"}});
  const std::string far = hs.send_message(bob, history, "The decision we took");
  for (int i = 0; i < 100; ++i) hs.send_message(bob, history, "Later talk " + std::to_string(i));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const auto& room : {lobby, history}) {
    hs.invite(bob, room, alice.user_id);
    hs.join_room(alice, room);
  }
  const QString permalink = QStringLiteral("https://matrix.to/#/") + q(history) + QLatin1Char('/') + q(far);
  const std::string pointer = hs.send_event(bob, lobby, "m.room.message",
                                            {{"msgtype", "m.text"},
                                             {"body", "see " + permalink.toStdString()},
                                             {"format", "org.matrix.custom.html"},
                                             {"formatted_body", "see <a href=\"" + permalink.toStdString() + "\">what we said</a>"}});
  open_room(session, lobby, QStringLiteral("Lobby"));
  QQuickItem* text = shown_child(wait_for_message(session, pointer), QStringLiteral("message-text"));
  ASSERT_TRUE(text);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->property("text").toString().contains(QStringLiteral("href=\"") + permalink); }, 15000));

  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, link_point(text, permalink));

  // The room opens on the message, highlighted; the mark comes off again by itself.
  const QString far_row = QStringLiteral("message-") + q(far);
  session.wait_for(far_row, "visible", true);
  EXPECT_EQ(session.root()->timeline()->property("roomId").toString(), q(history));
  session.wait_for(far_row, "highlighted", true);
  session.wait_for_text(QStringLiteral("The decision we took"));
  session.screenshot(QStringLiteral("event-link-jumped"));
  session.wait_for(far_row, "highlighted", false);
  // The far message stays in view: the room's newest page did not replace what the jump showed.
  EXPECT_TRUE(session.item(far_row) && session.item(far_row)->isVisible());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace event_links_window_test
}  // namespace tovren::testing
