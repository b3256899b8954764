// The sidebar's room menu of a signed-in account against the test homeserver: "Copy Link" copies
// the room's permalink (its id and server, or the room's last alternative address) and "Leave
// room" leaves the room on the server, after which its row goes.
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "three_users.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace room_menu_window_test {

TEST(RoomMenuWindow, CopyLinkAndLeaveRoomReachTheServer) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, lobby, games] = alice_in_bobs_lobby_and_games(session);
  const QString row = QStringLiteral("room-") + QString::fromStdString(games);
  session.wait_for(row, "visible", true);
  session.wait_for(QStringLiteral("room-") + QString::fromStdString(lobby), "visible", true);
  open_room(session, lobby, QStringLiteral("Lobby"));

  // "Copy Link": the permalink of a room without an address names its id and the server.
  focus_sidebar_row(session, row);
  session.key(Qt::Key_Menu);
  session.wait_for(row + "-menu", "visible", true);
  QGuiApplication::clipboard()->clear();
  session.click(row + "-copy-link");
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Link copied"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "https://matrix.to/#/" + games + "?via=" + hs.server_name());
  EXPECT_FALSE(session.item(row + "-menu")->isVisible());

  // "Leave room": the server no longer counts the account in the room, and the row goes.
  session.key(Qt::Key_Menu);
  session.wait_for(row + "-menu", "visible", true);
  session.click(row + "-leave");
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Room left"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(row) == nullptr; }, 15000)) << "the row stayed";
  HttpResult joined = hs.request("GET", "/_matrix/client/v3/joined_rooms", nullptr, alice.access_token);
  ASSERT_EQ(joined.status, 200) << joined.raw;
  std::vector<std::string> rooms = joined.body.at("joined_rooms").get<std::vector<std::string>>();
  EXPECT_EQ(rooms, std::vector<std::string>{lobby});
  // The open room stays open: leaving another room keeps the selection by id.
  EXPECT_NE(session.item(QStringLiteral("room-") + QString::fromStdString(lobby)), nullptr);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Lobby"));

  // A room with alternative addresses and no main one: its link names the last of them.
  const std::string server = hs.server_name();
  for (const std::string alias : {"#lobby-old:" + server, "#lobby-new:" + server}) {
    HttpResult put = hs.request("PUT", "/_matrix/client/v3/directory/room/" + hs.encode(alias), {{"room_id", lobby}},
                                bob.access_token);
    ASSERT_EQ(put.status, 200) << put.raw;
  }
  hs.set_state(bob, lobby, "m.room.canonical_alias", "", {{"alt_aliases", {"#lobby-old:" + server, "#lobby-new:" + server}}});
  wait_for_message(session, hs.send_message(bob, lobby, "The lobby has new addresses"));
  const QString lobby_row = QStringLiteral("room-") + QString::fromStdString(lobby);
  focus_sidebar_row(session, lobby_row);
  session.key(Qt::Key_Menu);
  session.wait_for(lobby_row + "-menu", "visible", true);
  QGuiApplication::clipboard()->clear();
  session.click(lobby_row + "-copy-link");
  EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }, 15000));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "https://matrix.to/#/%23lobby-new:" + server);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Leaving the open room opens the one in its place, which pages its older messages in by itself:
// the status line keeps saying "Room left" all the while.
TEST(RoomMenuWindow, RoomLeftStaysWhileTheRoomInItsPlaceFillsIn) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}});
  const std::string games = hs.create_room(bob, {{"name", "Games"}});
  constexpr int history = 70;  // more than one page, fewer than the hundred a room is filled to
  for (int i = 0; i < history; ++i) hs.send_message(bob, lobby, "Lobby message " + std::to_string(i));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const std::string& room : {lobby, games}) {
    hs.invite(bob, room, alice.user_id);
    hs.join_room(alice, room);
  }
  // The Lobby, never opened, reads its first page and then its older ones when it opens.
  open_room(session, games, QStringLiteral("Games"));
  const auto& state = session.root()->state();
  const QString row = QStringLiteral("room-") + q(games);
  focus_sidebar_row(session, row);
  session.key(Qt::Key_Menu);
  session.wait_for(row + "-menu", "visible", true);
  session.click(row + "-leave");
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Lobby message 69"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return state.timeline.messages->size() >= static_cast<std::size_t>(history) && !state.timeline.older_page_token &&
           !state.timeline.older_page_loading;
  }, 20000)) << "the Lobby was not filled in: " << state.timeline.messages->size() << " rows";
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Room left"));
  session.screenshot(QStringLiteral("room-left-next-room-filled"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace room_menu_window_test
}  // namespace tovren::testing
