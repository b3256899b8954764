// A start on a slow homeserver that holds every sync: the rooms are drawn from the account's cached
// list before the first sync answers, the space and room open at the close are open again, and the
// space's picture is drawn from its cache file while the homeserver's media download fails. On a
// homeserver that is only slow, rows clicked while the start-up replaces the cached list (the
// store's list, then the first sync's, while the connection banner goes and every row moves up)
// open the clicked rooms, and the saved place is not put back over them.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "signed_in_window.h"
#include "ui/avatar/avatar_items.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace cached_start_window_test {

// Whether a picture (not the generated initials) is drawn inside the item.
bool draws_picture(QQuickItem* item) {
  if (!item || !item->isVisible()) return false;
  auto* view = qobject_cast<ui::avatar::AvatarViewItem*>(item);
  if (view && !qobject_cast<ui::avatar::GeneratedAvatarItem*>(item) && view->has_image()) return true;
  const auto children = item->childItems();
  return std::any_of(children.begin(), children.end(), draws_picture);
}

TEST(CachedStartWindow, ASlowHomeserverFindsTheCachedRoomsAndTheLastPlaceOpenBeforeItsFirstSync) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  const std::string tavern = hs.create_room(bob, {{"name", "Tavern"}, {"preset", "public_chat"}});
  const std::string forge = hs.create_room(bob, {{"name", "Forge"}, {"preset", "public_chat"}});
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  const std::string guild = create_space(hs, bob, "Guild", {tavern, forge});
  const std::string sign = upload_png(hs, bob, solid_png(Qt::darkGreen));
  hs.set_state(bob, guild, "m.room.avatar", "", {{"url", sign}});
  for (const auto& room : {guild, tavern, forge, lobby}) hs.join_room(alice, room);
  hs.send_message(bob, forge, "The anvil is warm");

  // The user's place: the Guild space, its Forge open; the space's picture is in the media cache.
  session.click(q("space-" + guild));
  session.wait_for(q("space-" + guild), "isCurrent", true);
  // The space's rooms are its hierarchy's rows.
  session.click(q("space-room-" + forge));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Forge"));
  session.wait_for_text(QStringLiteral("The anvil is warm"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().avatars.avatar_paths.contains(sign); }, 15000));

  // From now on every request is slow, no sync answers and the picture's download fails.
  const std::string media_id = sign.substr(sign.rfind('/'));
  hs.set_fault({{"delay_ms", 1500}, {"hang_sync", true}, {"fail_count", 100000}, {"fail_status", 500}, {"fail_path", media_id}});
  session.restart();
  wait_for_workspace(session, alice.user_id);
  session.wait_for(q("space-" + guild), "isCurrent", true);
  session.wait_for(q("space-room-" + tavern), "visible", true);
  session.wait_for(q("space-room-" + forge), "visible", true);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Forge"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return draws_picture(session.item(q("space-" + guild))); }, 15000))
      << "the space's picture from its cache file";
  // All of it before the first sync: the window still says it is connecting.
  session.wait_for(QStringLiteral("connection-banner"), "visible", true);
  session.wait_for_text(QStringLiteral("Connecting — syncing rooms in the background"));
  QQuickItem* lobby_row = session.item(q("room-" + lobby));
  EXPECT_FALSE(lobby_row && lobby_row->isVisible()) << "a room outside the open space";
  session.screenshot(QStringLiteral("cached-start-before-first-sync"));

  hs.clear_faults();
  session.wait_for(QStringLiteral("connection-banner"), "visible", false);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Forge"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(CachedStartWindow, RowsClickedWhileTheCachedListIsReplacedOpenTheClickedRooms) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  struct Room {
    std::string id;
    QString name;
  };
  std::vector<Room> rooms;
  for (const char* name : {"Lobby", "Garden", "Kitchen", "Attic", "Cellar"}) {
    rooms.push_back({hs.create_room(bob, {{"name", name}, {"preset", "public_chat"}}), QString::fromUtf8(name)});
    hs.join_room(alice, rooms.back().id);
    hs.send_message(bob, rooms.back().id, std::string("Welcome to the ") + name);
  }
  // The saved place: Kitchen, open at the close.
  for (const Room& room : rooms) session.wait_for(q("room-" + room.id), "visible", true);
  open_room(session, rooms[2].id, rooms[2].name);

  auto loops = [&]() -> const ui::SessionLoopsState& { return session.root()->state().loops; };
  struct Click {
    const char* when;
    std::size_t room;
    std::function<bool()> ready;  // clicked once this holds and the row is shown
  };
  const std::vector<Click> clicks = {
      // The first frame with the cached rows: the store's list is still being read.
      {"the cached list", 0, [] { return true; }},
      // The store's list has replaced it; the slow homeserver still holds the first sync back.
      {"the store's list", 3, [&] { return loops().startup.room_list_loaded; }},
      // The first sync has answered: the banner goes, moving the rows, and the list is read again.
      {"the first sync's answer", 1, [&] { return !loops().connection_status; }},
  };
  hs.set_fault({{"delay_ms", 1200}});
  session.restart();
  wait_for_workspace(session, alice.user_id);
  for (const Click& click : clicks) {
    SCOPED_TRACE(click.when);
    const Room& room = rooms[click.room];
    ASSERT_TRUE(QTest::qWaitFor([&] { return click.ready(); }, 20000)) << "the start never reached " << click.when;
    open_room(session, room.id, room.name);
    EXPECT_EQ(session.root()->state().selected_room_id, room.id);
  }
  // Once the start has nothing left to do that could put the saved room back, the last one clicked
  // is still open.
  hs.clear_faults();
  ASSERT_TRUE(QTest::qWaitFor([&] { return loops().healthy_at_last_refresh && loops().startup.room_list_loaded; }, 15000));
  session.wait_for_text(QStringLiteral("Welcome to the Garden"));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Garden"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace cached_start_window_test
}  // namespace tovren::testing
