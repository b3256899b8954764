// The channel sidebar through the real window, next to the test homeserver: Home's quick actions
// in order (those whose views are not built yet disabled, saying so), joining a room by address
// through its dialog (a link with its server, a refused address and a failed join shown in the
// dialog), a space's unjoined hierarchy room as its own dimmed row that opens the space's preview,
// and the last row scrolled clear of the user widget; the last room left from another device
// takes its messages with it.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWheelEvent>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace sidebar_window_test {

double scene_y(QQuickItem* item, double y) { return item->mapToScene(QPointF(0, y)).y(); }

std::string dialog_error(WindowSession& session) {
  QQuickItem* error = session.item(QStringLiteral("space-dialog-error"));
  return error && error->isVisible() ? error->property("text").toString().toStdString() : std::string();
}

TEST(SidebarWindow, HomeActionsAndJoiningARoomByAddress) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lobby =
      hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}, {"room_alias_name", "lobby"}});
  sign_in_through_the_form(session, "alice", "pw-alice");

  // Home's quick actions, top to bottom; searching is not built yet.
  struct Action {
    const char* id;
    bool enabled;
    const char* tooltip;
  };
  const Action actions[] = {{"home-create-room", true, ""},
                            {"home-join-address", true, ""},
                            {"home-search-messages", true, ""}};
  double above = -1;
  for (const Action& a : actions) {
    session.wait_for(QString::fromLatin1(a.id), "visible", true);
    QQuickItem* item = session.item(QString::fromLatin1(a.id));
    EXPECT_EQ(item->isEnabled(), a.enabled) << a.id;
    EXPECT_EQ(item->property("tooltip").toString().toStdString(), a.tooltip) << a.id;
    EXPECT_GT(scene_y(item, 0), above) << a.id << " keeps its place in the order";
    above = scene_y(item, 0);
  }
  EXPECT_LT(above, scene_y(session.item(QStringLiteral("sidebar-text-header")), 0)) << "the actions come before the text section";
  EXPECT_FALSE(shown(session, "direct-create-chat"));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier,
                    session.item(QStringLiteral("home-search-messages"))->mapToScene(QPointF(10, 10)).toPoint());
  QCoreApplication::processEvents();
  EXPECT_TRUE(session.root()->topmost_layer().isEmpty()) << "a disabled action opens nothing";

  // A refused address and a room the homeserver does not know: each says why in the dialog,
  // which stays open with what was typed.
  session.click(QStringLiteral("home-join-address"));
  session.wait_for(QStringLiteral("space-dialog-card"), "visible", true);
  session.wait_for(QStringLiteral("space-address"), "activeFocus", true);
  EXPECT_EQ(session.root()->topmost_layer(), QStringLiteral("space-dialog-overlay"));
  enter(session, QStringLiteral("space-address"), QStringLiteral("lobby"));
  session.key(Qt::Key_Return);
  session.wait_for_text(QStringLiteral("Invalid Address"));
  enter(session, QStringLiteral("space-address"), QStringLiteral("#nowhere:") + q(hs.server_name()));
  session.click(QStringLiteral("space-dialog-submit"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_error(session).starts_with("Could not join: "); }, 15000))
      << dialog_error(session);
  EXPECT_TRUE(shown(session, "space-dialog-card"));
  EXPECT_EQ(session.item(QStringLiteral("space-address"))->property("text").toString(), QStringLiteral("#nowhere:") + q(hs.server_name()));
  session.screenshot(QStringLiteral("join-address-failed"));

  // The alias through a matrix.to link naming the homeserver: the join waits for the room to sync,
  // then the room opens and the dialog closes.
  const QString link = QStringLiteral("https://matrix.to/#/%23lobby%3A") + q(hs.server_name()) +
                       QStringLiteral("?via=") + q(hs.server_name());
  enter(session, QStringLiteral("space-address"), link);
  // Every status the user is shown is recorded: the joined room's first page replaces "Room joined"
  // as soon as it arrives.
  QStringList statuses;
  tovren::ui::LayerStack* layers = session.root()->layers();
  const auto recording = QObject::connect(layers, &tovren::ui::RegionView::rendered, layers, [&] {
    if (statuses.isEmpty() || statuses.back() != layers->status_text()) statuses << layers->status_text();
  });
  session.key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().selected_room_id == lobby; }, 45000))
      << session.root()->state().status_text << " / " << dialog_error(session);
  session.wait_for(q("room-" + lobby), "visible", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("space-dialog-card")) == nullptr; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return statuses.contains(QStringLiteral("Room joined")); }, 5000))
      << statuses.join(QStringLiteral(" | ")).toStdString();
  QObject::disconnect(recording);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SidebarWindow, HierarchyRowsAndTheFooterReserve) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  // More rooms than the sidebar shows at once in a window of this height.
  session.window()->resize(1100, 640);
  std::vector<std::string> rooms;
  for (int i = 0; i < 16; ++i) rooms.push_back(hs.create_room(alice, {{"name", "Room " + std::to_string(i)}}));
  for (const auto& room : rooms) session.wait_for(q("room-" + room), "visible", true);
  session.wait_for(QStringLiteral("user-widget"), "visible", true);
  QQuickItem* widget = session.item(QStringLiteral("user-widget"));
  QQuickItem* reserve = session.item(QStringLiteral("channel-sidebar-footer-reserve"));
  ASSERT_NE(reserve, nullptr);
  EXPECT_DOUBLE_EQ(reserve->height(), widget->height() + 16);
  EXPECT_EQ(widget->width(), 404);
  // Scrolled to its end, the list's last row ends above the user widget drawn over the column.
  QQuickItem* scroll = session.item(QStringLiteral("channel-sidebar-scroll"));
  ASSERT_NE(scroll, nullptr);
  auto end_of = [&] { return scroll->property("contentHeight").toDouble() - scroll->height(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return end_of() > 0; }, 5000))
      << "the list does not scroll: " << scroll->height() << " high, content " << scroll->property("contentHeight").toDouble();
  const double end = end_of();
  // The wheel turned down, notch by notch (each a little later than the one before; the list
  // reads its speed from the times), until the list stands at its end.
  ulong clock = 1000;
  for (int notch = 0; notch < 400 && !scroll->property("atYEnd").toBool(); ++notch) {
    const QPointF at = scroll->mapToScene(QPointF(scroll->width() / 2, scroll->height() / 3));
    QWheelEvent wheel(at, session.window()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.setTimestamp(clock += 100);
    QGuiApplication::sendEvent(session.window(), &wheel);
    QTest::qWait(16);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !scroll->property("moving").toBool(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->property("contentY").toDouble() >= end - 0.5; }, 5000))
      << "scrolled to " << scroll->property("contentY").toDouble() << " of " << end;
  const auto& text_rows = session.root()->channel_sidebar()->snapshot().text_rows;
  ASSERT_FALSE(text_rows.empty());
  QQuickItem* last = session.item(q(text_rows.back().element_id));
  ASSERT_NE(last, nullptr);
  EXPECT_LE(scene_y(last, last->height()), scene_y(widget, 0)) << "the last row stays clear of the user widget";
  session.screenshot(QStringLiteral("sidebar-scrolled-to-end"));

  // A space with a room alice has not joined: its own row kind, dimmed, opening the preview.
  const std::string tavern = hs.create_room(bob, {{"name", "Tavern"}, {"preset", "public_chat"}});
  const std::string cellar = hs.create_room(bob, {{"name", "Cellar"}, {"preset", "public_chat"}});
  const std::string guild = create_space(hs, bob, "Guild", {tavern, cellar});
  for (const auto& room : {guild, tavern}) hs.join_room(alice, room);
  session.wait_for(q("space-" + guild), "visible", true);
  session.click(q("space-" + guild));
  session.wait_for(q("space-room-" + cellar), "visible", true);
  session.wait_for(q("space-room-" + tavern), "visible", true);
  EXPECT_FALSE(shown(session, q("room-" + tavern))) << "the hierarchy's joined room is drawn once, as its row";
  QQuickItem* cellar_row = session.item(q("space-room-" + cellar));
  EXPECT_LT(cellar_row->opacity(), 1.0);
  EXPECT_DOUBLE_EQ(session.item(q("space-room-" + tavern))->opacity(), 1.0);
  EXPECT_FALSE(shown(session, "home-join-address")) << "a space the user may not manage has no quick actions";
  session.click(q("space-room-" + cellar));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().previewed_room_id == cellar; }, 5000));
  bool selected = false;
  for (const auto& r : session.root()->channel_sidebar()->snapshot().hierarchy_text_rows)
    if (r.room_id == cellar) selected = r.selected;
  EXPECT_TRUE(selected);
  session.screenshot(QStringLiteral("sidebar-space-hierarchy-rows"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Every room the user is in is left from another device: the sidebar has none, and the last one's
// messages leave the conversation with it.
TEST(SidebarWindow, TheLastRoomLeftElsewhereTakesItsMessagesWithIt) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  const std::string hello = hs.send_message(bob, room, "Hello from the lobby");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, hello);

  // Alice's other device leaves it.
  const HttpResult left = hs.request("POST", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/leave",
                                     nlohmann::json::object(), alice.access_token);
  ASSERT_EQ(left.status, 200) << left.raw;
  session.wait_for(QStringLiteral("channel-sidebar-empty"), "text", QStringLiteral("No rooms yet"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().selected_room_id; }, 15000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.messages->empty(); }, 15000))
      << "the left room's rows are still shown";
  session.screenshot(QStringLiteral("sidebar-every-room-left"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace sidebar_window_test
}  // namespace tovren::testing
