// The overlay layers on the demo workspace: the conversation details dialog closes with its exit
// animation (drawn while closing, gone after) or at once under reduced motion; the member panel's
// pickers answer the mouse and the keyboard; and the frame's pieces are screenshotted.
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "ui/root/tovren.h"
#include "window_session.h"

namespace tovren::testing {
namespace overlay_layers_window_test {

const QString games_room = QStringLiteral("room-!games:demo.tovren.invalid");

void open_room_details(WindowSession& session) {
  session.click(games_room);
  session.wait_for_text(QStringLiteral("Tonight, 8pm."));
  session.click(QStringLiteral("room-details-header"));
  session.wait_for(QStringLiteral("room-details-overlay"), "visible", true);
  session.wait_for_text(QStringLiteral("About this conversation"));
}

bool gone(WindowSession& session, const QString& name) {
  QQuickItem* item = session.item(name);
  return !item || !item->isVisible();
}

// What the user saw of the dialog from the moment its exit blocker appeared.
struct Closing {
  bool seen = false;
  bool dialog_still_drawn = false;
};

Closing close_details_with_its_button(WindowSession& session) {
  Closing closing;
  QQuickItem* blocker = session.item(QStringLiteral("popup-exit-blocker"));
  EXPECT_NE(blocker, nullptr);
  if (!blocker) return closing;
  EXPECT_FALSE(blocker->isVisible());
  QObject::connect(blocker, &QQuickItem::visibleChanged, blocker, [&closing, &session, blocker] {
    if (!blocker->isVisible() || closing.seen) return;
    closing.seen = true;
    QQuickItem* card = session.item(QStringLiteral("room-details-card"));
    QQuickItem* frame = session.item(QStringLiteral("room-details-overlay"));
    closing.dialog_still_drawn = card && frame && card->isVisible() && frame->isVisible();
  });
  session.click(QStringLiteral("close-room-details"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return gone(session, QStringLiteral("room-details-overlay")); }, 15000));
  return closing;
}

TEST(OverlayLayersWindow, TheDetailsDialogPlaysItsExitUnlessMotionIsReduced) {
  WindowSession session({.demo = true});
  struct Case {
    const char* name;
    bool reduce_motion;
  };
  for (const Case& c : {Case{"animated", false}, Case{"reduced motion", true}}) {
    SCOPED_TRACE(c.name);
    if (c.reduce_motion) {
      // The desktop's own switch, read at start.
      const auto gtk = session.directory() / "XDG_CONFIG_HOME" / "gtk-3.0";
      std::filesystem::create_directories(gtk);
      QFile ini(QString::fromStdString((gtk / "settings.ini").string()));
      ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
      ini.write("[Settings]\ngtk-enable-animations=false\n");
      ini.close();
      session.restart();
    }
    open_room_details(session);
    const Closing closing = close_details_with_its_button(session);
    EXPECT_EQ(closing.seen, !c.reduce_motion);
    EXPECT_EQ(closing.dialog_still_drawn, !c.reduce_motion);
    EXPECT_TRUE(session.root()->state().overlays.closing.empty());
    EXPECT_FALSE(session.root()->state().overlays.room_details_room.has_value());
    // The workspace under it answers again: the member panel (open in the demo) closes and reopens.
    session.click(QStringLiteral("close-members"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone(session, QStringLiteral("close-members")); }, 15000));
    session.click(QStringLiteral("toggle-members"));
    session.wait_for(QStringLiteral("close-members"), "visible", true);
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The members' names from top to bottom, as drawn.
std::vector<QString> member_order(WindowSession& session) {
  std::vector<QQuickItem*> rows;
  std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
    if (item->objectName().startsWith(QStringLiteral("member-@")) && item->isVisible()) rows.push_back(item);
    for (QQuickItem* child : item->childItems()) visit(child);
  };
  visit(session.window()->contentItem());
  std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
  std::vector<QString> names;
  for (QQuickItem* row : rows) names.push_back(row->property("name").toString());
  return names;
}

TEST(OverlayLayersWindow, TheMemberPickersAnswerTheMouseAndTheKeyboard) {
  WindowSession session({.demo = true});
  session.click(games_room);
  session.wait_for_text(QStringLiteral("5 members"));  // the demo opens with the member panel

  // Mouse: the sort picker's menu marks the current order; "A to Z" reorders the rows.
  session.click(QStringLiteral("members-sort"));
  session.wait_for(QStringLiteral("members-sort-option-0"), "checked", true);
  session.wait_for(QStringLiteral("members-sort-option-1"), "checked", false);
  session.click(QStringLiteral("members-sort-option-1"));
  session.wait_for(QStringLiteral("members-sort"), "label", QStringLiteral("A to Z"));
  QTest::qWaitFor([&] { return member_order(session).size() == 5; }, 15000);
  EXPECT_EQ(member_order(session), (std::vector<QString>{QStringLiteral("blobfish"), QStringLiteral("eel"), QStringLiteral("grouper"),
                                                        QStringLiteral("largemouth bass"), QStringLiteral("trout")}));
  session.click(QStringLiteral("members-sort"));
  session.click(QStringLiteral("members-sort-option-2"));
  session.wait_for(QStringLiteral("members-sort"), "label", QStringLiteral("Z to A"));
  QTest::qWaitFor([&] { return !member_order(session).empty() && member_order(session).front() == QStringLiteral("trout"); }, 15000);
  EXPECT_EQ(member_order(session).front(), QStringLiteral("trout"));

  // Keyboard: Space opens the filter menu, arrows move, Enter chooses; Escape closes untouched. The
  // pointer is moved off the panel first: a menu opening under it would highlight the entry it hovers.
  QTest::mouseMove(session.window(), QPoint(1, 1));
  QQuickItem* filter = session.item(QStringLiteral("members-filter"));
  ASSERT_NE(filter, nullptr);
  session.wait_for(QStringLiteral("members-sort"), "menuOpen", false);
  filter->forceActiveFocus(Qt::TabFocusReason);
  session.wait_for(QStringLiteral("members-filter"), "activeFocus", true);
  session.key(Qt::Key_Space);
  session.wait_for(QStringLiteral("members-filter"), "menuOpen", true);
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("members-filter"), "menuOpen", false);
  session.wait_for(QStringLiteral("members-filter"), "label", QStringLiteral("Joined"));
  session.key(Qt::Key_Space);
  session.wait_for(QStringLiteral("members-filter"), "menuOpen", true);
  session.key(Qt::Key_Down);
  session.key(Qt::Key_Down);
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("members-filter"), "label", QStringLiteral("Invited"));
  session.wait_for_text(QStringLiteral("0 members"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return member_order(session).empty(); }, 15000));  // the rows leave after the count
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(OverlayLayersWindow, ScreenshotsOfTheDialogPanelMenuAndTooltip) {
  WindowSession session({.demo = true});
  session.click(games_room);
  session.wait_for_text(QStringLiteral("Tonight, 8pm."));

  session.wait_for_text(QStringLiteral("5 members"));
  session.screenshot(QStringLiteral("layers-side-panel"));

  session.click(QStringLiteral("members-sort"));
  session.wait_for(QStringLiteral("members-sort"), "menuOpen", true);
  session.screenshot(QStringLiteral("layers-option-menu"));
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("members-sort"), "menuOpen", false);

  QQuickItem* button = session.item(QStringLiteral("close-members"));
  ASSERT_NE(button, nullptr);
  const QPointF centre = button->mapToScene({button->width() / 2, button->height() / 2});
  QTest::mouseMove(session.window(), centre.toPoint());
  session.wait_for(QStringLiteral("button-tooltip-close-members"), "visible", true);
  session.wait_for_text(QStringLiteral("Close members"));
  QTest::qWait(300);  // the bubble's fade-in, for the picture only
  session.screenshot(QStringLiteral("layers-tooltip"));

  session.click(QStringLiteral("room-details-header"));
  session.wait_for_text(QStringLiteral("About this conversation"));
  session.wait_for(QStringLiteral("dialog-content-enter-false"), "opacity", 1.0);
  session.screenshot(QStringLiteral("layers-modal-dialog"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace overlay_layers_window_test
}  // namespace tovren::testing
