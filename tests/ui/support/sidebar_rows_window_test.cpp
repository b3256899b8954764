// A space with hundreds of rooms on the demo workspace: the sidebar makes items only for the rows
// in view, so every row must still be reached as a user reaches it (the wheel, Tab and Shift+Tab),
// and rows that change while the list stands scrolled are drawn where the list now puts them.
#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/rail/rail_handlers.h"
#include "ui/root/tovren.h"
#include "ui/test_seams.h"
#include "ui/theme/theme.h"
#include "window_session.h"

namespace tovren::testing {
namespace sidebar_rows_window_test {

constexpr int room_count = 300;

const std::vector<ui::ChannelRow>& text_rows(const WindowSession& session) {
  return session.root()->channel_sidebar()->snapshot().text_rows;
}

// The demo's first space, given `room_count` text rooms in all, and opened in the sidebar.
std::string open_large_space(WindowSession& session) {
  QAccessible::setActive(true);
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  std::string space_id;
  session.root()->update([&](ui::RootUpdate& u) {
    std::vector<RoomSummary> rooms = u.state.rooms;
    auto space = std::find_if(rooms.begin(), rooms.end(), [](const RoomSummary& r) { return r.kind == RoomKind::Space; });
    ASSERT_NE(space, rooms.end());
    space_id = space->id;
    auto model = std::find_if(rooms.begin(), rooms.end(), [](const RoomSummary& r) { return r.kind == RoomKind::Text; });
    ASSERT_NE(model, rooms.end());
    RoomSummary text = *model;
    std::vector<std::string> added;
    for (int i = 0; i < room_count; ++i) {
      RoomSummary r = text;
      r.id = "!many" + std::to_string(i) + ":demo.tovren.invalid";
      r.name = "many-" + std::to_string(i);
      added.push_back(r.id);
      rooms.push_back(r);
    }
    for (RoomSummary& r : rooms)
      if (r.id == space_id) r.children.insert(r.children.end(), added.begin(), added.end());
    u.state.replace_room_list(rooms);
    ui::rail::select_scope(u, space_id);
  });
  // Settled: a row of the added rooms drawn, and the list as high as its rows.
  session.wait_for(QStringLiteral("room-!many4:demo.tovren.invalid"), "visible", true);
  QQuickItem* scroll = session.item(QStringLiteral("channel-sidebar-scroll"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->property("contentHeight").toDouble() > 30.0 * room_count; }, 5000));
  return space_id;
}

// The row items made in the text section, top to bottom on the screen.
std::vector<QQuickItem*> made_rows(const WindowSession& session) {
  std::vector<QQuickItem*> made;
  for (const ui::ChannelRow& row : text_rows(session))
    if (QQuickItem* item = session.item(q(row.element_id))) made.push_back(item);
  auto scene_y = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
  std::sort(made.begin(), made.end(), [&](QQuickItem* a, QQuickItem* b) { return scene_y(a) < scene_y(b); });
  return made;
}

// The made rows stand in the snapshot's order, one after another with the same step, named as
// their rows are.
void expect_made_rows_in_list_order(const WindowSession& session) {
  const auto& rows = text_rows(session);
  std::vector<QQuickItem*> made = made_rows(session);
  ASSERT_GE(made.size(), 2u);
  auto first = std::find_if(rows.begin(), rows.end(), [&](const ui::ChannelRow& r) { return q(r.element_id) == made[0]->objectName(); });
  ASSERT_NE(first, rows.end());
  const double step = made[1]->mapToScene(QPointF(0, 0)).y() - made[0]->mapToScene(QPointF(0, 0)).y();
  EXPECT_GT(step, 0);
  for (std::size_t i = 0; i < made.size(); ++i) {
    ASSERT_LT(first + static_cast<std::ptrdiff_t>(i), rows.end());
    const ui::ChannelRow& row = *(first + static_cast<std::ptrdiff_t>(i));
    EXPECT_EQ(made[i]->objectName().toStdString(), row.element_id) << "made row " << i;
    EXPECT_EQ(accessible_name(made[i]).toStdString(), row.name) << row.element_id;
    const double y = made[i]->mapToScene(QPointF(0, 0)).y() - made[0]->mapToScene(QPointF(0, 0)).y();
    EXPECT_NEAR(y, step * static_cast<double>(i), 0.5) << row.element_id;
  }
}

// The wheel turned over the sidebar, notch by notch, until the list stands where `done` says.
void wheel_until(WindowSession& session, int notch_delta, const std::function<bool()>& done) {
  QQuickItem* scroll = session.item(QStringLiteral("channel-sidebar-scroll"));
  ASSERT_NE(scroll, nullptr);
  static ulong clock = 1000;
  for (int notch = 0; notch < 2000 && !done(); ++notch) {
    const QPointF at = scroll->mapToScene(QPointF(scroll->width() / 2, scroll->height() / 3));
    QWheelEvent wheel(at, session.window()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, notch_delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.setTimestamp(clock += 100);
    QGuiApplication::sendEvent(session.window(), &wheel);
    QTest::qWait(16);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !scroll->property("moving").toBool(); }, 5000));
  ASSERT_TRUE(done());
}

TEST(SidebarRowsWindow, EveryRowIsReachedByTheWheelAndOpensWhenClicked) {
  WindowSession session({.demo = true});
  open_large_space(session);
  const auto rows = text_rows(session);
  ASSERT_GE(rows.size(), static_cast<std::size_t>(room_count));
  EXPECT_EQ(session.item(q(rows.back().element_id)), nullptr) << "the last of hundreds of rows is made before it is in view";
  expect_made_rows_in_list_order(session);

  QQuickItem* scroll = session.item(QStringLiteral("channel-sidebar-scroll"));
  wheel_until(session, -120, [&] { return scroll->property("atYEnd").toBool(); });
  session.click(q(rows.back().element_id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().selected_room_id == rows.back().room_id; }, 5000));
  expect_made_rows_in_list_order(session);

  wheel_until(session, 120, [&] { return scroll->property("atYBeginning").toBool(); });
  session.click(q(rows.front().element_id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().selected_room_id == rows.front().room_id; }, 5000));
  expect_made_rows_in_list_order(session);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Each time a space opens from Home, the rows just past the bottom of the view are made too, so the
// wheel's first notch and the next Tab find them made.
TEST(SidebarRowsWindow, TheRowsJustBelowTheViewAreMadeAfterASpaceOpens) {
  WindowSession session({.demo = true});
  const std::string space_id = open_large_space(session);
  QQuickItem* scroll = session.item(QStringLiteral("channel-sidebar-scroll"));
  auto made_below_view = [&] {
    std::vector<QQuickItem*> made = made_rows(session);
    if (made.empty()) return false;
    QQuickItem* last = made.back();
    return last->mapToItem(scroll, QPointF(0, 0)).y() >= scroll->height() + last->height();
  };
  for (const char* step : {"opened", "opened again from Home"}) {
    EXPECT_TRUE(QTest::qWaitFor(made_below_view, 5000)) << step;
    expect_made_rows_in_list_order(session);
    session.click(QStringLiteral("home-activity"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().scope.kind == ui::NavigationScope::Kind::Home; }, 5000));
    session.click(q("space-" + space_id));
    session.wait_for(q(text_rows(session).front().element_id), "visible", true);
  }
  EXPECT_TRUE(QTest::qWaitFor(made_below_view, 5000));
  expect_made_rows_in_list_order(session);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Tab walks the rows in list order past the ones made at first, each shown whole as it takes the
// focus; Shift+Tab walks back up through rows made on the way up, which the list puts first.
TEST(SidebarRowsWindow, TabAndShiftTabWalkEveryRowInListOrder) {
  WindowSession session({.demo = true});
  open_large_space(session);
  const auto rows = text_rows(session);
  // F6 to the sidebar's list, Tab onto its first row.
  for (int press = 0; press < 3 && !session.item(QStringLiteral("channel-list"))->hasActiveFocus(); ++press)
    session.key(Qt::Key_F6);
  session.wait_for(QStringLiteral("channel-list"), "activeFocus", true);
  if (focused_name(session) != q(rows.front().element_id)) session.key(Qt::Key_Tab);
  ASSERT_EQ(focused_name(session).toStdString(), rows.front().element_id);
  QQuickItem* scroll = session.item(QStringLiteral("channel-sidebar-scroll"));
  auto shown_whole = [&](const QString& name) {
    QQuickItem* item = session.item(name);
    if (!item) return false;
    const double top = item->mapToItem(scroll, QPointF(0, 0)).y();
    return top >= -0.5 && top + item->height() <= scroll->height() + 0.5;
  };
  const std::size_t walk = 80;  // more rows than the sidebar makes at first
  ASSERT_GT(rows.size(), walk);
  for (std::size_t i = 1; i <= walk; ++i) {
    session.key(Qt::Key_Tab);
    ASSERT_EQ(focused_name(session).toStdString(), rows[i].element_id) << "Tab " << i;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown_whole(q(rows[i].element_id)); }, 5000)) << rows[i].element_id;
  }
  // The rows far above were let go on the way down and are made again on the way up.
  EXPECT_EQ(session.item(q(rows.front().element_id)), nullptr);
  for (std::size_t i = walk; i-- > 0;) {
    session.key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focused_name(session).toStdString(), rows[i].element_id) << "Shift+Tab to row " << i;
  }
  // Wheeled away and back, the focused row is made again and has the focus again.
  wheel_until(session, -120, [&] { return scroll->property("atYEnd").toBool(); });
  wheel_until(session, 120, [&] { return scroll->property("atYBeginning").toBool(); });
  session.wait_for(q(rows.front().element_id), "activeFocus", true);
  session.key(Qt::Key_Tab);
  EXPECT_EQ(focused_name(session).toStdString(), rows[1].element_id);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Changes to a list that stands scrolled to its middle: a room above the view left, a room in
// view renamed, one moved to the top, one added; the made rows follow the new list.
TEST(SidebarRowsWindow, ChangesWhileScrolledAreDrawnInTheNewOrder) {
  WindowSession session({.demo = true});
  open_large_space(session);
  QQuickItem* scroll = session.item(QStringLiteral("channel-sidebar-scroll"));
  const auto rows = text_rows(session);
  const std::string middle = rows[rows.size() / 2].element_id;
  wheel_until(session, -120, [&] {
    QQuickItem* item = session.item(q(middle));
    return item && item->mapToItem(scroll, QPointF(0, 0)).y() < scroll->height() / 2;
  });
  struct Change {
    const char* what;
    std::function<void(std::vector<RoomSummary>&)> apply;
  };
  const std::string renamed_id = rows[rows.size() / 2 + 1].room_id;
  const std::string moved_id = rows[rows.size() / 2 + 2].room_id;
  const Change changes[] = {
      {"a room above the view left",
       [&](std::vector<RoomSummary>& rooms) {
         std::erase_if(rooms, [&](const RoomSummary& r) { return r.id == rows[10].room_id; });
       }},
      {"a room in view renamed",
       [&](std::vector<RoomSummary>& rooms) {
         for (RoomSummary& r : rooms)
           if (r.id == renamed_id) r.name = "renamed <b>room</b>";
       }},
      {"a room in view moved to the top",
       [&](std::vector<RoomSummary>& rooms) {
         auto at = std::find_if(rooms.begin(), rooms.end(), [&](const RoomSummary& r) { return r.id == moved_id; });
         std::rotate(rooms.begin(), at, at + 1);
       }},
      {"a room added above the view",
       [&](std::vector<RoomSummary>& rooms) {
         RoomSummary r = *std::find_if(rooms.begin(), rooms.end(), [&](const RoomSummary& s) { return s.id == renamed_id; });
         r.id = "!late:demo.tovren.invalid";
         r.name = "late";
         auto space = std::find_if(rooms.begin(), rooms.end(), [](const RoomSummary& s) { return s.kind == RoomKind::Space; });
         space->children.push_back(r.id);
         rooms.insert(rooms.begin(), r);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    session.root()->update([&](ui::RootUpdate& u) {
      std::vector<RoomSummary> rooms = u.state.rooms;
      change.apply(rooms);
      u.state.replace_room_list(rooms);
    });
    QTest::qWait(50);
    expect_made_rows_in_list_order(session);
  }
  QQuickItem* renamed = session.item(q("room-" + renamed_id));
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(accessible_name(renamed), QStringLiteral("renamed <b>room</b>"));
  wheel_until(session, 120, [&] { return scroll->property("atYBeginning").toBool(); });
  expect_made_rows_in_list_order(session);
  EXPECT_EQ(made_rows(session).front()->objectName(), q(text_rows(session).front().element_id));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A row answers each way a user reaches it: the pointer lights the row and shows its actions button
// with the mention badge beside it; Tab draws its focus ring and Space opens the room; a screen
// reader's press opens the room too.
TEST(SidebarRowsWindow, ARowOpensFromTheKeyboardThePointerAndAScreenReader) {
  QAccessible::setActive(true);
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  const auto& state = session.root()->state();
  auto row_of = [](const std::string& local) { return q("room-!" + local + ":demo.tovren.invalid"); };
  // The row of the open room.
  auto open_row = [&] { return q("room-" + state.selected_room_id.value_or("")); };

  // Pointer: the games row has a mention badge; over it, the actions button stands right of it.
  const QString games = row_of("games");
  const QString badge = QStringLiteral("room-badge-!games:demo.tovren.invalid");
  const QString more = games + QStringLiteral("-more");
  session.wait_for(badge, "visible", true);
  QQuickItem* row = session.item(games);
  auto right_of = [](QQuickItem* item) { return item->mapToScene(QPointF(item->width(), 0)).x(); };
  EXPECT_NEAR(right_of(session.item(badge)), right_of(row) - 8, 0.5) << "the badge 8 pixels inside the row";
  EXPECT_FALSE(shown(session, more));
  session.hover(row);
  session.wait_for(games, "hovered", true);
  session.wait_for(more, "visible", true);
  QQuickItem* actions = session.item(more);
  EXPECT_NEAR(right_of(actions), right_of(row) - 4, 0.5);
  EXPECT_NEAR(right_of(session.item(badge)), actions->mapToScene(QPointF(0, 0)).x() - 8, 0.5) << "the badge beside the actions";
  session.screenshot(QStringLiteral("sidebar-row-hovered"));

  // Keyboard: F6 to the sidebar, Tab to a row other than the open room's.
  for (int press = 0; press < 3 && !session.item(QStringLiteral("channel-list"))->hasActiveFocus(); ++press)
    session.key(Qt::Key_F6);
  session.wait_for(QStringLiteral("channel-list"), "activeFocus", true);
  const QString opened = open_row();
  for (int press = 0; press < 12 && (!focused_name(session).startsWith(QStringLiteral("room-")) || focused_name(session) == opened); ++press)
    session.key(Qt::Key_Tab);
  const QString focused = focused_name(session);
  ASSERT_TRUE(focused.startsWith(QStringLiteral("room-!"))) << focused.toStdString();
  ASSERT_NE(focused, opened);
  session.wait_for(focused, "visualFocus", true);
  session.screenshot(QStringLiteral("sidebar-row-keyboard-focus"));
  session.key(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return open_row() == focused; }, 5000)) << focused.toStdString();

  // A screen reader's press.
  const QString general = row_of("general");
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(session.item(general));
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(reader->actionInterface(), nullptr);
  EXPECT_EQ(reader->role(), QAccessible::Button);
  reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return open_row() == general; }, 5000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Each row stands on a ground of the sidebar's own colour, in either contrast: beside a row's box
// and in the gap between two rows the sidebar looks as it does without rows, and the box a hovered
// row draws behind its line still shows above the ground.
TEST(SidebarRowsWindow, ARowsGroundIsTheSidebarsColourAndTheHoveredBoxShowsAboveIt) {
  WindowSession session({.demo = true});
  open_large_space(session);
  ui::Theme* theme = ui::Theme::instance();
  const bool reduce_motion = theme->reduce_motion();
  for (const bool high_contrast : {false, true}) {
    const std::string what = high_contrast ? "high contrast" : "normal contrast";
    theme->apply(ui::global_text_percent(), ui::global_density(), high_contrast, reduce_motion);
    const std::vector<QQuickItem*> made = made_rows(session);
    ASSERT_GE(made.size(), 3u) << what;
    // The second row: neither the selected one nor under the pointer.
    QQuickItem* box = made[1];
    QQuickItem* row = box->parentItem();
    QQuickItem* next = made[2]->parentItem();
    const QPointF beside = row->mapToScene(QPointF(row->width() - 3, row->height() / 2));
    const QPointF between = QPointF(beside.x(), (row->mapToScene(QPointF(0, row->height())).y() + next->mapToScene(QPointF(0, 0)).y()) / 2);
    const QColor ground = theme->sidebar_background();
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.window()->grabWindow().pixelColor(beside.toPoint()) == ground; }, 5000))
        << what << ": beside the row's box";
    EXPECT_EQ(session.window()->grabWindow().pixelColor(between.toPoint()), ground) << what << ": between two rows";
    session.hover(box);
    const QPointF inside = box->mapToScene(QPointF(box->width() - 6, box->height() / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.window()->grabWindow().pixelColor(inside.toPoint()) == theme->hover_background(); }, 5000))
        << what << ": the hovered row's box";
    EXPECT_EQ(session.window()->grabWindow().pixelColor(beside.toPoint()), ground) << what << ": beside the hovered box";
    session.hover(session.item(QStringLiteral("sidebar-scope-header")));
  }
  theme->apply(ui::global_text_percent(), ui::global_density(), false, reduce_motion);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A quick action the demo cannot run is drawn disabled and says why while the pointer rests on it.
TEST(SidebarRowsWindow, ADisabledQuickActionSaysWhyWhileHovered) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  session.click(QStringLiteral("home-activity"));
  const QString action = QStringLiteral("home-create-room");
  session.wait_for(action, "visible", true);
  EXPECT_FALSE(session.item(action)->isEnabled());
  // A disabled control takes no pointer of its own: the pointer rests on the action's row.
  session.hover(session.item(action)->parentItem());
  session.wait_for(QStringLiteral("button-tooltip-home-create-room"), "visible", true);
  session.wait_for_text(QStringLiteral("Creating a room needs a signed-in account"));
  // The bubble goes with the pointer, to the next action.
  session.hover(session.item(QStringLiteral("home-join-address")));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* bubble = session.item(QStringLiteral("button-tooltip-home-create-room"));
    return !bubble || !bubble->isVisible();
  }, 5000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace sidebar_rows_window_test
}  // namespace tovren::testing
