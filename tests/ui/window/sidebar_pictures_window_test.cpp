// The sidebar's rows as a user meets them, against the test homeserver: direct messages show their
// people (a picture where one is set, else the person's initial on a tile) and come newest first,
// a room shows its picture; in a space, a room the user has not joined has its menu (its link, its
// id, and its removal for a manager of the space), a direct chat the space lists stays in the
// direct messages, and a room only a space left since lists is found in Home.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "signed_in_window.h"
#include "ui/avatar/avatar_items.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace sidebar_pictures_window_test {

// The colour drawn at the centre of an item.
QColor drawn_at_centre(WindowSession& session, QQuickItem* item) {
  const QImage frame = session.window()->grabWindow();
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)) * session.window()->devicePixelRatio();
  return frame.pixelColor(centre.toPoint());
}

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

// Waits until the row's picture is drawn in that colour.
void wait_for_row_picture(WindowSession& session, const std::string& room, QColor colour) {
  const QString name = q("room-avatar-" + room);
  QColor seen;
  for (int attempt = 0; attempt < 300; ++attempt) {
    auto* view = qobject_cast<ui::avatar::AvatarViewItem*>(session.item(name));
    if (view && view->isVisible() && view->has_image() && near(seen = drawn_at_centre(session, view), colour)) return;
    QTest::qWait(50);
  }
  ADD_FAILURE() << "no picture of " << colour.name().toStdString() << " on " << name.toStdString() << " (drew "
                << seen.name().toStdString() << ")";
}

// The rooms of the text rows, top to bottom as drawn.
std::vector<std::string> drawn_order(WindowSession& session, const std::vector<std::string>& rooms) {
  std::vector<std::pair<double, std::string>> at;
  for (const std::string& room : rooms)
    if (QQuickItem* row = session.item(q("room-" + room)); row && row->isVisible())
      at.emplace_back(row->mapToScene(QPointF(0, 0)).y(), room);
  std::sort(at.begin(), at.end());
  std::vector<std::string> order;
  for (const auto& [y, room] : at) order.push_back(room);
  return order;
}

void set_avatar(TestHomeserver& hs, const TestUser& user, QColor colour) {
  const std::string ref = upload_png(hs, user, solid_png(colour));
  hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(user.user_id) + "/avatar_url", {{"avatar_url", ref}},
             user.access_token);
}

TEST(SidebarPicturesWindow, DirectMessagesShowTheirPeopleNewestFirstAndRoomsTheirPictures) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser carol = hs.register_user("carol", "pw-carol");
  TestUser dave = hs.register_user("dave", "pw-dave");
  const QColor bob_colour(0x20, 0x60, 0xE0), lobby_colour(0xE0, 0x40, 0x20);
  set_avatar(hs, bob, bob_colour);
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  // A room with a picture of its own, in Home.
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  hs.set_state(alice, lobby, "m.room.avatar", "", {{"url", upload_png(hs, alice, solid_png(lobby_colour))}});
  // Three direct chats, recorded as such before she joins them; the newest activity is carol's.
  std::vector<std::string> chats;
  nlohmann::json direct = nlohmann::json::object();
  for (TestUser* other : {&bob, &carol, &dave}) {
    chats.push_back(hs.create_room(*other, {{"preset", "trusted_private_chat"}, {"is_direct", true}}));
    hs.invite(*other, chats.back(), alice.user_id);
    direct[other->user_id] = {chats.back()};
  }
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct", direct,
             alice.access_token);
  for (const std::string& chat : chats) hs.join_room(alice, chat);
  const std::string &bob_chat = chats[0], &carol_chat = chats[1], &dave_chat = chats[2];
  for (auto [user, chat] : {std::pair{&dave, dave_chat}, {&bob, bob_chat}, {&carol, carol_chat}}) {
    QTest::qWait(20);  // each a little later than the one before
    hs.send_message(*user, chat, "Hello from " + user->user_id);
  }

  session.wait_for(q("room-" + lobby), "visible", true);
  wait_for_row_picture(session, lobby, lobby_colour);
  EXPECT_DOUBLE_EQ(session.item(q("room-avatar-" + lobby))->width(), 20);

  session.click(QStringLiteral("direct-activity"));
  for (const std::string& chat : chats) session.wait_for(q("room-" + chat), "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn_order(session, chats) == std::vector{carol_chat, bob_chat, dave_chat}; }, 15000))
      << "newest first";
  // Bob's picture; carol and dave their initials on their tiles, at 32 pixels.
  wait_for_row_picture(session, bob_chat, bob_colour);
  EXPECT_DOUBLE_EQ(session.item(q("room-avatar-" + bob_chat))->width(), 32);
  for (auto [chat, initial] : {std::pair{carol_chat, "C"}, {dave_chat, "D"}}) {
    const QString tile = q("room-initial-" + chat);
    session.wait_for(tile, "visible", true);
    EXPECT_EQ(session.item(tile)->property("text").toString(), QString::fromLatin1(initial));
    EXPECT_DOUBLE_EQ(session.item(tile)->width(), 32);
    EXPECT_FALSE(shown(session, q("room-avatar-" + chat)));
  }
  // The row's line is as high as its picture, and its name stands clear of it.
  QQuickItem* bob_row = session.item(q("room-" + bob_chat));
  EXPECT_GE(bob_row->height(), 32 + 2 * 6);
  QTest::mouseMove(session.window(), QPoint(session.window()->width() - 5, session.window()->height() - 5));
  session.screenshot(QStringLiteral("sidebar-direct-messages-pictures"));

  // Dave writes: his chat comes to the top.
  hs.send_message(dave, dave_chat, "Dave again");
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn_order(session, chats) == std::vector{dave_chat, carol_chat, bob_chat}; }, 15000))
      << "the newest activity moves the chat to the top";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SidebarPicturesWindow, ASpacesRoomsJoinedOrNotAndTheDirectChatItLists) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string tavern = hs.create_room(bob, {{"name", "Tavern"}, {"preset", "public_chat"}});
  const std::string cellar = hs.create_room(bob, {{"name", "Cellar"}, {"preset", "public_chat"}});
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}});
  hs.invite(bob, chat, alice.user_id);
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {chat}}}, alice.access_token);
  for (const auto& room : {tavern, chat}) hs.join_room(alice, room);
  const std::string stage = hs.create_room(
      bob, {{"name", "Stage"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}}});
  // Alice's own space, which she may manage: the tavern she is in, the cellar and the stage she is
  // not, and her direct chat with bob.
  const std::string guild = create_space(hs, alice, "Guild", {tavern, cellar, stage, chat});

  session.wait_for(q("space-" + guild), "visible", true);
  session.click(q("space-" + guild));
  const QString cellar_row = q("space-room-" + cellar);
  session.wait_for(cellar_row, "visible", true);
  session.wait_for(q("space-room-" + tavern), "visible", true);
  for (const auto& row : session.root()->channel_sidebar()->snapshot().all_rows())
    EXPECT_NE(row.room_id, chat) << "the direct chat is drawn in the space as " << row.element_id;

  // The cellar's menu, from its "⋮": its link, its id, its removal; nothing that needs a join.
  const QString menu = q("room-" + cellar);
  auto open_menu = [&] {
    QTest::mouseMove(session.window(), session.item(cellar_row)->mapToScene(QPointF(40, 10)).toPoint());
    session.wait_for(menu + "-more", "visible", true);
    session.click(menu + "-more");
    session.wait_for(menu + "-menu", "visible", true);
  };
  open_menu();
  for (const char* absent : {"-notifications", "-settings", "-leave"}) EXPECT_FALSE(shown(session, menu + absent)) << absent;
  QGuiApplication::clipboard()->clear();
  session.click(menu + "-copy-link");
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Link copied"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "https://matrix.to/#/" + cellar + "?via=" + hs.server_name());
  EXPECT_FALSE(session.item(menu + "-menu")->isVisible());
  open_menu();
  session.click(menu + "-copy-id");
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Room ID copied"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), cellar);
  // From the keyboard too; the stage, a voice room not joined, has no menu to open.
  focus_sidebar_row(session, cellar_row);
  session.key(Qt::Key_Menu);
  session.wait_for(menu + "-menu", "visible", true);
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().sidebar.room_menu_id; }, 5000));
  const QString stage_row = q("space-voice-room-" + stage);
  session.wait_for(stage_row, "visible", true);
  focus_sidebar_row(session, stage_row);
  session.key(Qt::Key_Menu);
  EXPECT_FALSE(session.root()->state().sidebar.room_menu_id) << "a menu that nothing draws";
  open_menu();
  session.click(menu + "-remove-space");
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Room removed from space"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, cellar_row); }, 15000)) << "the cellar's row stayed";
  HttpResult child = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(guild) + "/state/m.space.child/" +
                                           TestHomeserver::encode(cellar), nullptr, alice.access_token);
  // The space's child event for it is empty now.
  EXPECT_TRUE(child.status == 404 || (child.status == 200 && child.body == nlohmann::json::object())) << child.raw;

  // The direct chat is in the direct messages.
  session.click(QStringLiteral("direct-activity"));
  session.wait_for(q("room-" + chat), "visible", true);

  // Once she has left the space, the tavern it listed is Home's again.
  session.click(QStringLiteral("home-activity"));
  EXPECT_FALSE(shown(session, q("room-" + tavern)));
  HttpResult left = hs.request("POST", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(guild) + "/leave",
                               nlohmann::json::object(), alice.access_token);
  ASSERT_EQ(left.status, 200) << left.raw;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, q("space-" + guild)); }, 15000)) << "the space stayed in the rail";
  session.wait_for(q("room-" + tavern), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace sidebar_pictures_window_test
}  // namespace tovren::testing
