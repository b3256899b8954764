// The room header as a user meets it: the bell opens and closes the room's notification popup,
// the pin button counts the room's pins, the members button closes whatever the header opened,
// the pinned messages say when there are none and give the keyboard back to the composer, the
// column says why no conversation shows, and in a narrow window "Back to results" leads from a
// search hit's conversation back to the hits.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "search_panel_steps.h"
#include "signed_in_window.h"

namespace tovren::testing {
namespace room_header_window_test {

bool shown(WindowSession& session, const QString& name) {
  QQuickItem* item = session.item(name);
  return item && item->isVisible();
}

// The pinned-messages panel closed: its button no longer lit and the panel gone from the window.
void wait_until_pins_closed(WindowSession& session) {
  session.wait_for(QStringLiteral("open-pinned-messages"), "active", false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("pinned-messages-panel")); }, 5000));
}

TEST(RoomHeaderWindow, TheHeadersPopoversTheirKeyboardAndThePinCount) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string said = hs.send_message(bob, room, "Pin this one, please.");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, said);
  EXPECT_FALSE(shown(session, QStringLiteral("pin-count-badge")));

  // No pins yet: the panel says how to make one; closing it puts the keyboard in the composer.
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(QStringLiteral("pins-empty"), "visible", true);
  session.wait_for(QStringLiteral("pins-empty"), "text",
                   QStringLiteral("No pinned messages yet. Pin a message from its menu to keep it here."));
  session.click(QStringLiteral("close-pins"));
  wait_until_pins_closed(session);
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);

  // Bob pins the message: the badge counts it.
  hs.set_state(bob, room, "m.room.pinned_events", "", {{"pinned", nlohmann::json::array({said})}});
  session.wait_for(QStringLiteral("pin-count"), "text", QStringLiteral("1"));
  session.wait_for(QStringLiteral("pin-count-badge"), "visible", true);

  // The bell opens the room's popup and closes the pinned messages; a second click closes it.
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(QStringLiteral("pin-card-") + QString::fromStdString(said), "visible", true);
  session.click(QStringLiteral("channel-notifications"));
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", true);
  wait_until_pins_closed(session);
  session.wait_for(QStringLiteral("channel-notifications"), "active", true);
  session.screenshot(QStringLiteral("room-header-notifications"));
  session.click(QStringLiteral("channel-notifications"));
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", false);

  // The members button closes the popup and the pinned messages as it shows the member list.
  session.click(QStringLiteral("channel-notifications"));
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", true);
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(QStringLiteral("member-list"), "visible", true);
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", false);
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(QStringLiteral("pin-card-") + QString::fromStdString(said), "visible", true);
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(QStringLiteral("member-list"), "visible", false);
  wait_until_pins_closed(session);

  // Direct chats hold none: the column says so in the conversation's place.
  session.click(QStringLiteral("direct-activity"));
  session.wait_for(QStringLiteral("conversation-empty"), "text", QStringLiteral("No direct messages yet"));
  session.wait_for(QStringLiteral("conversation-empty"), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("room-header-title")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomHeaderWindow, BackToResultsInANarrowWindow) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  const std::string said = hs.send_message(bob, lounge, "harbour lights at night");
  session.window()->resize(1000, 820);
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, said);

  // The narrow window's search takes the conversation's place; a hit opens its conversation.
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("harbour"));
  session.wait_for(hit_id(lounge, said), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("search-result-list")));
  session.click(hit_id(lounge, said));
  session.wait_for(QStringLiteral("room-header-title"), "visible", true);
  session.wait_for(QStringLiteral("search-result-list"), "visible", true);
  session.wait_for(QStringLiteral("search-result-list"), "text", QStringLiteral("Back to results"));
  session.screenshot(QStringLiteral("room-header-back-to-results"));

  // "Back to results": the hits again, where the conversation was.
  session.click(QStringLiteral("search-result-list"));
  session.wait_for(QStringLiteral("room-header-title"), "visible", false);
  session.wait_for(hit_id(lounge, said), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The sample workspace pins a message of #general: its card shows with its sender and text, and
// "Jump" takes the conversation to it.
TEST(RoomHeaderWindow, TheSampleWorkspacesPinnedMessageShowsAsACard) {
  WindowSession session({.demo = true});
  session.click(QStringLiteral("room-!general:demo.tovren.invalid"));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("general"));
  session.wait_for(QStringLiteral("pin-count"), "text", QStringLiteral("1"));
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(QStringLiteral("pin-card-$demo-5"), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("pins-empty")));
  EXPECT_FALSE(shown(session, QStringLiteral("load-more-pins")));
  EXPECT_FALSE(shown(session, QStringLiteral("unpin-$demo-5"))) << "the sample workspace has no server to unpin on";
  EXPECT_FALSE(text_of(session, QStringLiteral("pin-text-$demo-5")).isEmpty());
  session.screenshot(QStringLiteral("demo-pinned-card"));
  session.hover(session.item(QStringLiteral("pin-card-$demo-5")));
  session.click(QStringLiteral("jump-pin-$demo-5"));
  wait_until_pins_closed(session);
  QQuickItem* row = wait_for_message(session, "$demo-5");
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("highlighted").toBool(); }, 15000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace room_header_window_test
}  // namespace tovren::testing
