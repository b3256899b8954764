// The call stage through the real window, on the demo workspace's call in the lounge: a click on
// a tile shows it alone over the stage, a second click or "Show everyone" brings back the grid, a
// screen reader's Press does the same; and the pop-out viewer's own stage, whose Escape brings
// back its grid (or first leaves full screen) without touching the main window's.
#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/call/call_stage_view.h"
#include "ui/demo/demo.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_view.h"
#include "call_viewer_window.h"
#include "window_session.h"

namespace tovren::testing {
namespace call_stage_window_test {

QString tile_of(std::size_t member) {
  return QStringLiteral("participant-") + QString::fromStdString(ui::demo::demo_member_user_id(member));
}

// Opens the lounge, whose call the demo shows the user in with three others.
void open_lounge(WindowSession& session) {
  session.wait_for(QStringLiteral("voice-disconnect"), "visible", true);
  const auto& voice_rows = session.root()->channel_sidebar()->snapshot().voice_rows;
  ASSERT_EQ(voice_rows.size(), 1u);
  session.click(QString::fromStdString(voice_rows.front().element_id));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("lounge"));
  for (std::size_t member = 0; member < 4; ++member) session.wait_for(tile_of(member), "visible", true);
}

TEST(CallStageWindow, AClickedTileFillsTheStageAndShowEveryoneBringsBackTheGrid) {
  WindowSession session({.demo = true});
  QAccessible::setActive(true);
  ASSERT_NO_FATAL_FAILURE(open_lounge(session));
  ui::CallStage* stage = session.root()->call_stage();
  QQuickItem* area = session.item(QStringLiteral("call-stage-tiles"));
  ASSERT_TRUE(area);
  // Four tiles: 300 x 168.75 each, none focused (once the call area has taken the body's size).
  for (std::size_t member = 0; member < 4; ++member) {
    session.wait_for(tile_of(member), "width", 300.0);
    EXPECT_EQ(session.item(tile_of(member))->height(), 168.75) << member;
  }
  EXPECT_EQ(accessible_name(session.item(tile_of(2))), QStringLiteral("Focus grouper"));
  EXPECT_FALSE(shown(session, QStringLiteral("call-return-grid")));
  session.screenshot(QStringLiteral("call-stage-grid"));

  // A click: the tile alone over the whole area, the others gone, "Show everyone" in the header.
  session.click(tile_of(1));
  session.wait_for(QStringLiteral("call-return-grid"), "visible", true);
  session.wait_for(tile_of(1), "width", area->width() - 32);
  EXPECT_EQ(session.item(tile_of(1))->height(), area->height() - 32);
  EXPECT_FALSE(shown(session, tile_of(0)));
  EXPECT_FALSE(shown(session, tile_of(3)));
  EXPECT_EQ(accessible_name(session.item(tile_of(1))), QStringLiteral("Return to grid from blobfish"));
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("call-return-grid"))), QStringLiteral("Show everyone"));
  EXPECT_EQ(stage->focused_participant(), std::optional<std::string>(tile_of(1).toStdString()));
  session.screenshot(QStringLiteral("call-stage-focus"));

  // The same tile again: the grid.
  session.click(tile_of(1));
  session.wait_for(tile_of(0), "visible", true);
  session.wait_for(tile_of(1), "width", 300.0);
  EXPECT_FALSE(shown(session, QStringLiteral("call-return-grid")));

  // The rows that do not fit are reached by the wheel; a tile there, then "Show everyone".
  QQuickItem* grouper = session.item(tile_of(2));
  const auto in_view = [&] {
    const QRectF box = grouper->mapRectToItem(area, QRectF(0, 0, grouper->width(), grouper->height()));
    return box.top() >= 0 && box.bottom() <= area->height();
  };
  // A notch flicks the grid on for a while: the row is judged, and the wheel turned again, only
  // once the grid is at rest (a tile clicked while it still glides is left scrolled away).
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (area->property("moving").toBool()) return false;
    if (in_view()) return true;
    wheel_notch(session, area, /*up=*/false);
    return false;
  }, 15000)) << "the wheel did not bring the second row into view";
  session.click(tile_of(2));
  session.wait_for(QStringLiteral("call-return-grid"), "visible", true);
  session.wait_for(tile_of(2), "y", 16.0);
  EXPECT_EQ(area->property("contentY").toDouble(), 0) << "the tile shown alone stands scrolled away";
  session.click(QStringLiteral("call-return-grid"));
  for (std::size_t member = 0; member < 4; ++member) session.wait_for(tile_of(member), "visible", true);
  EXPECT_FALSE(stage->focused_participant());
  EXPECT_FALSE(shown(session, QStringLiteral("call-return-grid")));

  // A screen reader's Press on a tile focuses it as a click does.
  ASSERT_TRUE(accessible_press(session.item(tile_of(3))));
  session.wait_for(QStringLiteral("call-return-grid"), "visible", true);
  EXPECT_FALSE(shown(session, tile_of(2)));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The viewer is opened for a call the controller holds for the lounge (no media behind it).
TEST(CallStageWindow, ThePopOutViewersEscapeBringsBackItsOwnGrid) {
  WindowSession session({.demo = true});
  ASSERT_NO_FATAL_FAILURE(open_lounge(session));
  ui::Tovren& root = *session.root();
  root.call_controller().set_call_room_for_test(
      std::pair{std::string("!lounge:") + ui::demo::demo_server, std::string("lounge")}, CallPhase::Connected);
  session.click(QStringLiteral("call-popout"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer_window(session) && viewer_window(session)->isExposed(); }, 15000))
      << "no viewer: " << root.state().status_text;
  QQuickWindow* viewer = viewer_window(session);
  auto* viewer_stage = viewer->findChild<ui::CallStage*>();
  ASSERT_TRUE(viewer_stage);
  ASSERT_NE(viewer_stage, root.call_stage());

  // A tile of the viewer: alone there, the main window's stage still shows everyone.
  const auto focused_in_viewer = [&](bool on) {
    return QTest::qWaitFor([&] {
      return viewer_stage->focus_mode() == on && (viewer_item(session, QStringLiteral("call-return-grid")) != nullptr) == on;
    }, 15000);
  };
  click_in_viewer(session, tile_of(3));
  ASSERT_TRUE(focused_in_viewer(true)) << "the viewer's tile took no focus";
  EXPECT_FALSE(root.call_stage()->focus_mode());
  EXPECT_TRUE(shown(session, tile_of(1))) << "the main stage followed the viewer's";
  const auto keep_key_focus = [&] {
    return QTest::qWaitFor([&] {
      QQuickItem* content = viewer_item(session, QStringLiteral("call-viewer"));
      if (content && !content->hasActiveFocus()) content->forceActiveFocus();
      return content && content->hasActiveFocus();
    }, 15000);
  };
  ASSERT_TRUE(keep_key_focus()) << "the viewer took no keyboard focus";
  QTest::keyClick(viewer, Qt::Key_Escape);
  EXPECT_TRUE(focused_in_viewer(false)) << "Escape kept the focused tile";
  EXPECT_TRUE(viewer_item(session, tile_of(1)));

  // Full screen: the first Escape leaves it and keeps the tile, the second brings back the grid.
  click_in_viewer(session, tile_of(1));
  ASSERT_TRUE(focused_in_viewer(true));
  ASSERT_TRUE(keep_key_focus());
  QTest::keyClick(viewer, Qt::Key_F11);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->visibility() == QWindow::FullScreen; }, 15000));
  QTest::keyClick(viewer, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->visibility() != QWindow::FullScreen; }, 15000));
  EXPECT_TRUE(viewer_stage->focus_mode()) << "leaving full screen also cleared the focus";
  ASSERT_TRUE(keep_key_focus());
  QTest::keyClick(viewer, Qt::Key_Escape);
  EXPECT_TRUE(focused_in_viewer(false));
  viewer->grabWindow().save(QString::fromStdString(
      (session.screenshot(QStringLiteral("call-stage-viewer-main")).parent_path() / "call-stage-viewer.png").string()));

  root.call_controller().set_call_room_for_test(std::nullopt, CallPhase::Idle);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace call_stage_window_test
}  // namespace tovren::testing
