// The sidebar of an account with every kind of conversation: Home draws the text and voice channels
// with the Invitations row counting the invitation; the direct message is drawn in the direct-messages
// scope.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace sidebar_sections_window_test {

TEST(SidebarSectionsWindow, ChannelsVoiceChannelsDirectMessagesAndAnInvitation) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  const std::string kitchen = hs.create_room(bob, {{"name", "Kitchen"}, {"preset", "public_chat"}});
  const std::string stage = hs.create_room(
      bob, {{"name", "Stage"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}}});
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}});
  hs.invite(bob, chat, alice.user_id);
  // The chat's direct-message record is in before she joins it, so no sync brings the chat
  // without it (until the record comes, a joined room is a plain one and a Home row).
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {chat}}}, alice.access_token);
  for (const auto& room : {lobby, kitchen, stage, chat}) hs.join_room(alice, room);
  const std::string games = hs.create_room(bob, {{"name", "Games"}});
  hs.invite(bob, games, alice.user_id);

  for (const auto& room : {lobby, kitchen}) session.wait_for(q("room-" + room), "visible", true);
  session.wait_for(QStringLiteral("scope-invites-badge"), "visible", true);
  struct Case {
    std::string room_id, section;
  };
  auto check_sections = [&](const std::vector<Case>& cases) {
    const auto rows = session.root()->channel_sidebar()->snapshot().all_rows();
    for (const Case& c : cases) {
      auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.room_id == c.room_id; });
      ASSERT_NE(row, rows.end()) << c.room_id;
      EXPECT_EQ(row->section, c.section) << row->name;
    }
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.room_id == games; }), 0)
        << "an invitation is in the Invitations pane, not a row";
  };
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto rows = session.root()->channel_sidebar()->snapshot().all_rows();
    return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.room_id == stage; });
  }, 15000)) << "the voice channel is listed";
  check_sections({{lobby, "Text channels"}, {kitchen, "Text channels"}, {stage, "Voice channels"}});
  QQuickItem* chat_row = session.item(q("room-" + chat));
  EXPECT_FALSE(chat_row && chat_row->isVisible()) << "the direct message is not a Home row";
  // The pointer away from the panels, so no row is drawn hovered.
  QTest::mouseMove(session.window(), QPoint(session.window()->width() - 5, session.window()->height() - 5));
  session.screenshot(QStringLiteral("sidebar-channels-voice-dms-invitation"));

  session.click(QStringLiteral("direct-activity"));
  session.wait_for(q("room-" + chat), "visible", true);
  check_sections({{chat, "Direct messages"}});
  QQuickItem* lobby_row = session.item(q("room-" + lobby));
  EXPECT_FALSE(lobby_row && lobby_row->isVisible()) << "a channel is not a direct message";
  QTest::mouseMove(session.window(), QPoint(session.window()->width() - 5, session.window()->height() - 5));
  session.screenshot(QStringLiteral("sidebar-direct-messages"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace sidebar_sections_window_test
}  // namespace tovren::testing
