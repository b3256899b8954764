// The server rail and the user widget through the real window, next to the test homeserver: a
// space on the rail narrows the sidebar to its rooms (its hierarchy loaded over HTTP), a mention
// in a room of another space raises that space's badge, hovering a space shows its label, and the
// user widget shows who is signed in; an unread direct chat's badge counts its messages.
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace rail_window_test {

TEST(RailWindow, SpacesNarrowTheSidebarAndAMentionElsewhereRaisesThatSpacesBadge) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  // The user widget names the signed-in user: the test homeserver's profile name is the localpart.
  session.wait_for(QStringLiteral("user-display-name"), "text", QStringLiteral("alice"));
  EXPECT_EQ(session.root()->user_widget()->property("userId").toString().toStdString(), alice.user_id);
  EXPECT_TRUE(shown(session, "user-mute"));
  // The window's first room list is in before the rooms exist: a first list that already held them
  // would open the first conversation and its space, as a start does.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().navigation.restored; }, 15000));

  const std::string tavern = hs.create_room(bob, {{"name", "Tavern"}, {"preset", "public_chat"}});
  const std::string archive = hs.create_room(bob, {{"name", "Archive"}, {"preset", "public_chat"}});
  const std::string forge = hs.create_room(bob, {{"name", "Forge"}, {"preset", "public_chat"}});
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  const std::string guild = create_space(hs, bob, "Guild", {tavern, archive});
  const std::string works = create_space(hs, bob, "Works", {forge});
  const std::string market = create_space(hs, bob, "Market", {});
  // Alice joins the spaces and every room but the archive, which she knows only from the hierarchy.
  for (const auto& room : {guild, works, market, tavern, forge, lobby}) hs.join_room(alice, room);

  for (const auto& space : {guild, works, market}) session.wait_for(q("space-" + space), "visible", true);
  session.wait_for(q("room-" + lobby), "visible", true);

  // The Guild space: its own room shows, the other space's room and the room outside any space do not.
  session.click(q("space-" + guild));
  session.wait_for(q("space-" + guild), "isCurrent", true);
  // The click loaded the space's hierarchy from the homeserver, the unjoined archive with it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& hierarchies = session.root()->state().space_hierarchies;
        auto found = hierarchies.find(guild);
        if (found == hierarchies.end()) return false;
        for (const auto& entry : found->second)
          if (entry.room_id == archive) return true;
        return false;
      },
      15000));
  // Once the hierarchy is in, the Guild's rooms are drawn as its hierarchy rows, joined or not.
  session.wait_for(q("space-room-" + tavern), "visible", true);
  for (const auto& other : {forge, lobby}) {
    EXPECT_FALSE(shown(session, q("room-" + other))) << "a room outside the space";
    EXPECT_FALSE(shown(session, q("space-room-" + other))) << "a room outside the space";
  }

  // A mention in the Works space's forge, while the Guild is open, raises the Works badge only.
  EXPECT_FALSE(shown(session, q("space-badge-" + works)));
  hs.send_event(bob, forge, "m.room.message",
                {{"msgtype", "m.text"}, {"body", "alice: the forge is lit"}, {"m.mentions", {{"user_ids", {alice.user_id}}}}});
  session.wait_for(q("space-badge-" + works), "visible", true);
  EXPECT_EQ(session.item(q("space-badge-" + works))->property("text").toString(), QStringLiteral("1"));
  EXPECT_FALSE(shown(session, q("space-badge-" + guild)));
  EXPECT_TRUE(session.item(q("space-" + works))->property("showUnread").toBool());
  EXPECT_TRUE(shown(session, q("space-room-" + tavern))) << "the Guild stays open";
  // The unjoined archive is a hierarchy row of the text section, dimmed; a click opens the
  // space's preview of it, which is then the selected row and the selection navigation keeps.
  session.wait_for(q("space-room-" + archive), "visible", true);
  EXPECT_FALSE(shown(session, q("room-" + archive))) << "no joined row for it";
  QQuickItem* archive_row = session.item(q("space-room-" + archive));
  EXPECT_LT(archive_row->opacity(), 1.0);
  const auto rows = session.root()->channel_sidebar()->snapshot().hierarchy_text_rows;
  auto archive_at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.room_id == archive; });
  ASSERT_NE(archive_at, rows.end());
  EXPECT_EQ(archive_at->name, "Archive");
  EXPECT_FALSE(archive_at->joined);
  EXPECT_TRUE(archive_at->show_actions) << "an unjoined room's menu offers its link and its id";
  session.click(q("space-room-" + archive));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().previewed_room_id == archive; }, 5000));
  auto selected_row = [&](const std::string& room_id) {
    for (const auto& r : session.root()->channel_sidebar()->snapshot().hierarchy_text_rows)
      if (r.room_id == room_id) return r.selected;
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return selected_row(archive); }, 5000)) << "the previewed row is selected";
  EXPECT_FALSE(selected_row(tavern)) << "the open room's row gives the selection to the preview";

  // Hovering a space shows its name as the rail's floating label.
  QQuickItem* market_item = session.item(q("space-" + market));
  ASSERT_NE(market_item, nullptr);
  QPointF centre = market_item->mapToScene(QPointF(market_item->width() / 2, market_item->height() / 2));
  QTest::mouseMove(session.window(), centre.toPoint());
  session.wait_for(QStringLiteral("rail-tooltip"), "visible", true);
  session.wait_for_text(QStringLiteral("Market"));
  EXPECT_TRUE(session.root()->server_rail()->snapshot().space_items.size() == 3);

  session.screenshot(QStringLiteral("rail-spaces-and-badges"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// An unread direct chat stands on the rail with its count: the badge reads the messages waiting,
// the same as the screen reader names it.
TEST(RailWindow, AnUnreadDirectChatsBadgeCountsItsMessages) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().navigation.restored; }, 15000));
  const std::string tavern = hs.create_room(bob, {{"name", "Tavern"}, {"preset", "public_chat"}});
  hs.join_room(alice, tavern);
  session.wait_for(q("room-" + tavern), "visible", true);
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}});
  hs.invite(bob, chat, alice.user_id);
  hs.join_room(alice, chat);
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {chat}}}, alice.access_token);
  hs.send_message(bob, chat, "Are you there?");
  hs.send_message(bob, chat, "Knock knock");

  const QString badge = q("dm-badge-" + chat);
  session.wait_for(badge, "text", QStringLiteral("2"));
  EXPECT_TRUE(shown(session, badge));
  EXPECT_EQ(accessible_name(session.item(badge)), QStringLiteral("2"));
  EXPECT_EQ(session.item(q("unread-direct-" + chat))->property("badge").toInt(), 2);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace rail_window_test
}  // namespace tovren::testing
