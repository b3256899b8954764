// Invitations in a signed-in window against the test homeserver: bob's invitations show as cards
// in the Invitations pane, Decline leaves the room on the server, Accept joins it and opens it with
// its messages, and a refused join keeps the card with the failure shown until the next try goes
// through. An accepted direct chat that the sync brings only later opens once it is there. An
// inviter's name is drawn as a member's name is.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace invites_window_test {

QString card(const std::string& room_id) { return QStringLiteral("invite-") + QString::fromStdString(room_id); }

std::vector<std::string> joined_rooms(TestHomeserver& hs, const TestUser& user) {
  HttpResult joined = hs.request("GET", "/_matrix/client/v3/joined_rooms", nullptr, user.access_token);
  EXPECT_EQ(joined.status, 200) << joined.raw;
  return joined.body.at("joined_rooms").get<std::vector<std::string>>();
}

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

TEST(InvitesWindow, DeclineLeavesAndAcceptOpensTheRoomWithItsMessages) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}, {"topic", "Board games on Fridays"}});
  const std::string games = hs.create_room(bob, {{"name", "Games"}});
  const std::string hello = hs.send_message(bob, lobby, "Welcome to the lobby");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, lobby, alice.user_id);
  hs.invite(bob, games, alice.user_id);

  // The cards are in the Invitations pane, which the sidebar's row opens.
  session.wait_for(QStringLiteral("scope-invites-badge"), "visible", true);
  session.click(QStringLiteral("scope-invites"));
  session.wait_for(card(lobby), "visible", true);
  session.wait_for(card(games), "visible", true);
  const auto& cards = session.root()->invitations()->snapshot().cards;
  auto lobby_card = std::find_if(cards.begin(), cards.end(), [&](const auto& c) { return c.room_id == lobby; });
  ASSERT_NE(lobby_card, cards.end());
  EXPECT_EQ(lobby_card->name, "Lobby");
  EXPECT_EQ(lobby_card->topic, "Board games on Fridays");
  EXPECT_NE(lobby_card->inviter, "From: Unknown");
  // Invited rooms have no row of their own until they are joined.
  EXPECT_EQ(session.item(QStringLiteral("room-") + QString::fromStdString(lobby)), nullptr);
  // Accept leads in the accent colour; Decline is an ordinary button, not a second green one.
  expect_button_look(session, QStringLiteral("button-Accept"), card(lobby), ui::Theme::ButtonLook::Primary);
  expect_button_look(session, QStringLiteral("button-Decline"), card(lobby), ui::Theme::ButtonLook::Neutral);
  session.screenshot(QStringLiteral("invitation-cards"));

  session.click(QStringLiteral("button-Decline"), card(games));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Invite declined"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(card(games)) == nullptr; }, 15000)) << "the declined card stayed";
  EXPECT_FALSE(contains(joined_rooms(hs, alice), games));
  EXPECT_NE(session.item(card(lobby)), nullptr) << "the other invitation is still pending";

  session.click(QStringLiteral("button-Accept"), card(lobby));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Invite accepted"));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Lobby"));
  wait_for_message(session, hello);
  EXPECT_TRUE(contains(joined_rooms(hs, alice), lobby));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(card(lobby)) == nullptr; }, 15000)) << "the accepted card stayed";
  session.wait_for(QStringLiteral("room-") + QString::fromStdString(lobby), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(InvitesWindow, ARefusedJoinKeepsTheCardWithItsFailureAndTheNextTryJoins) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}});
  const std::string hello = hs.send_message(bob, lobby, "Still here");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, lobby, alice.user_id);
  session.wait_for(QStringLiteral("scope-invites-badge"), "visible", true);
  session.click(QStringLiteral("scope-invites"));
  session.wait_for(card(lobby), "visible", true);

  hs.set_fault({{"fail_path", "/join/" + lobby}, {"fail_count", 1}, {"fail_status", 403}, {"fail_errcode", "M_FORBIDDEN"}});
  const QString status_before = session.item(QStringLiteral("status-line"))->property("text").toString();
  session.click(QStringLiteral("button-Accept"), card(lobby));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* error = session.item(QStringLiteral("invites-error"));
    return error && error->property("text").toString().startsWith(QStringLiteral("Could not accept invite: "));
  }, 15000)) << "no failure shown";
  EXPECT_EQ(session.item(QStringLiteral("status-line"))->property("text").toString(), status_before);
  EXPECT_FALSE(contains(joined_rooms(hs, alice), lobby));
  // The card is back to its buttons and the next try goes through.
  session.click(QStringLiteral("button-Accept"), card(lobby));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Invite accepted"));
  QQuickItem* error = session.item(QStringLiteral("invites-error"));
  EXPECT_TRUE(!error || !error->isVisible()) << "the failure stayed after the join went through";
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Lobby"));
  wait_for_message(session, hello);
  EXPECT_TRUE(contains(joined_rooms(hs, alice), lobby));
}

// A homeserver whose sync brings the join well after it answered the join, as a busy one does: the
// accepted direct chat does not open as an empty conversation before it is there, its card reads
// as working, and once the sync brings it the chat opens among the direct messages, which the rail
// marks.
TEST(InvitesWindow, AnAcceptedDirectChatOpensAmongTheDirectMessagesOnceTheSyncBringsIt) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"},
                                                {"invite", nlohmann::json::array({alice.user_id})},
                                                {"is_direct", true}});
  const std::string hello = hs.send_message(bob, chat, "Hi Alice");
  session.wait_for(QStringLiteral("scope-invites-badge"), "visible", true);
  session.click(QStringLiteral("scope-invites"));
  session.wait_for(card(chat), "visible", true);
  // The invitation to a direct chat is named by its inviter, as the chat will be.
  const auto& cards = session.root()->invitations()->snapshot().cards;
  auto shown = std::find_if(cards.begin(), cards.end(), [&](const auto& c) { return c.room_id == chat; });
  ASSERT_NE(shown, cards.end());
  EXPECT_EQ(shown->name, "bob");

  // Every sync from here on waits; the one the window may be waiting in ends with a new room.
  hold_syncs(session, [&] { hs.invite(bob, hs.create_room(bob, {{"name", "Games"}}), alice.user_id); });

  session.click(QStringLiteral("button-Accept"), card(chat));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Invite accepted"));
  EXPECT_TRUE(contains(joined_rooms(hs, alice), chat));
  // Not yet synced: the pane stays, with the chat's card working, and no conversation opens.
  EXPECT_EQ(session.root()->state().main_view, ui::MainView::Invitations);
  EXPECT_NE(session.item_within(card(chat), QStringLiteral("button-Working...")), nullptr);
  session.screenshot(QStringLiteral("invites-accepted-before-sync"));

  hs.clear_faults();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const ui::RootState& state = session.root()->state();
    return state.selected_room_id == chat && state.scope.kind == ui::NavigationScope::Kind::Direct &&
           state.main_view == ui::MainView::Conversation;
  }, 45000)) << "the accepted chat did not open among the direct messages";
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("bob"));
  wait_for_message(session, hello);
  EXPECT_TRUE(session.root()->server_rail()->snapshot().direct_active);
  EXPECT_FALSE(session.root()->server_rail()->snapshot().home_active);
  EXPECT_EQ(session.item(card(chat)), nullptr) << "the accepted card stayed";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// An inviter's name that would reorder text (here to fake a file name) reads in its own order on the
// card, in the inviter line and in the name of the room it invites to, when that room has none.
TEST(InvitesWindow, AnInvitersNameIsDrawnAsAMembersNameOnTheCard) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser mallory = hs.register_user("mallory", "pw-mallory");
  const std::string spoofing = "mallory \u202egnp.exe\u202c admin";
  HttpResult named = hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(mallory.user_id) + "/displayname",
                                {{"displayname", spoofing}}, mallory.access_token);
  ASSERT_EQ(named.status, 200) << named.raw;
  const std::string unnamed = hs.create_room(mallory);
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(mallory, unnamed, alice.user_id);

  session.wait_for(QStringLiteral("scope-invites-badge"), "visible", true);
  session.click(QStringLiteral("scope-invites"));
  session.wait_for(card(unnamed), "visible", true);
  const QString drawn = QStringLiteral("mallory gnp.exe admin");
  const QString sender = QStringLiteral("invite-sender-") + QString::fromStdString(unnamed) + QStringLiteral("-name");
  session.wait_for(sender, "text", drawn);
  const auto& cards = session.root()->invitations()->snapshot().cards;
  auto shown = std::find_if(cards.begin(), cards.end(), [&](const auto& c) { return c.room_id == unnamed; });
  ASSERT_NE(shown, cards.end());
  EXPECT_EQ(shown->inviter, "From: " + drawn.toStdString());
  EXPECT_EQ(shown->name, "Unnamed (" + drawn.toStdString() + ")");
  session.screenshot(QStringLiteral("invitation-card-spoofed-name"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace invites_window_test
}  // namespace tovren::testing
