// The sidebar's room menu on the demo workspace by keyboard only: the context-menu key opens the
// focused row's menu, Tab walks into its entries, Enter chooses one, and opening another row's
// menu closes the first.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window_session.h"

namespace tovren::testing {
namespace sidebar_menus_window_test {

const QString sidebar = QStringLiteral("channel-list");

bool is_row(const QString& name) {
  return name.startsWith(QStringLiteral("room-")) && !name.contains(QStringLiteral(":demo.tovren.invalid-"));
}

QString tab_to_first_row(WindowSession& session) {
  for (int press = 0; press < 3 && !session.item(sidebar)->hasActiveFocus(); ++press) session.key(Qt::Key_F6);
  session.wait_for(sidebar, "activeFocus", true);
  if (!is_row(focused_name(session))) session.key(Qt::Key_Tab);
  return focused_name(session);
}

TEST(SidebarMenusWindow, TheRoomMenuByKeyboardCopiesTheRoomId) {
  WindowSession session({.demo = true});
  QAccessible::setActive(true);
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  const QString row = tab_to_first_row(session);
  ASSERT_TRUE(is_row(row)) << row.toStdString();
  const QString room_id = row.mid(5);

  session.key(Qt::Key_Menu);
  session.wait_for(row + "-menu", "visible", true);
  struct Entry {
    const char* suffix;
    const char* label;
    bool enabled;
  };
  // A text channel outside a space: no "Remove from Space"; room settings, not built yet, are disabled.
  const Entry entries[] = {{"-copy-link", "Copy Link", true},       {"-copy-id", "Copy Room ID", true},
                           {"-notifications", "Notifications", true}, {"-settings", "Room Settings", true},
                           {"-leave", "Leave room", true}};
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.suffix);
    QQuickItem* item = session.item_within(row + "-menu", row + e.suffix);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->isEnabled(), e.enabled);
    EXPECT_EQ(item->property("text").toString(), QString::fromUtf8(e.label));
    EXPECT_EQ(accessible_name(item), QString::fromUtf8(e.label));
  }
  EXPECT_EQ(session.item_within(row + "-menu", row + "-remove-space"), nullptr);

  // The entries follow their row in the tab order; the disabled ones are passed over.
  session.key(Qt::Key_Tab);
  session.wait_for(row + "-copy-link", "activeFocus", true);
  session.key(Qt::Key_Tab);
  session.wait_for(row + "-copy-id", "activeFocus", true);
  session.screenshot(QStringLiteral("sidebar-context-menu"));

  QGuiApplication::clipboard()->clear();
  session.key(Qt::Key_Return);
  session.wait_for(row, "menuOpen", false);
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Room ID copied"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), room_id);
  // The keyboard is back on the row whose menu it used.
  session.wait_for(row, "activeFocus", true);
  EXPECT_FALSE(session.item(row + "-menu")->isVisible());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A press inside one of these, away from its controls, leaves it open.
void press_inside(WindowSession& session, const QString& name) {
  QQuickItem* item = session.item(name);
  ASSERT_NE(item, nullptr) << name.toStdString();
  const QPoint at = item->mapToScene(QPointF(item->width() - 2, item->height() - 2)).toPoint();
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::qWait(100);
  EXPECT_TRUE(session.item(name)->isVisible()) << name.toStdString() << " closed on a press inside it";
}

// A press elsewhere in the window (here in the composer's field, which then has the keyboard: the
// press went on to it) closes the sidebar's menus, the notification popup and the audio menu; a
// press inside one leaves it open.
TEST(SidebarMenusWindow, APressElsewhereClosesTheMenusAndPopups) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  const QString composer = QStringLiteral("composer-input");
  const QString row = tab_to_first_row(session);
  ASSERT_TRUE(is_row(row)) << row.toStdString();

  // The room menu, then its "Notifications" entry's popup.
  session.key(Qt::Key_Menu);
  session.wait_for(row + "-menu", "visible", true);
  press_inside(session, row + "-menu");
  session.click(composer);
  session.wait_for(row, "menuOpen", false);
  session.wait_for(composer, "activeFocus", true);
  session.hover(session.item(row));
  session.click(row + "-more");
  session.wait_for(row + "-menu", "visible", true);
  session.click(row + "-notifications", row + "-menu");
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", true);
  press_inside(session, QStringLiteral("channel-notifications-popup"));
  session.click(composer);
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", false);

  // The scope menu and the user widget's audio menu.
  session.click(QStringLiteral("sidebar-scope-header"));
  session.wait_for(QStringLiteral("sidebar-scope-menu"), "visible", true);
  session.click(composer);
  session.wait_for(QStringLiteral("sidebar-scope-menu"), "visible", false);
  session.click(QStringLiteral("input-audio-menu"));
  session.wait_for(QStringLiteral("user-audio-menu"), "visible", true);
  press_inside(session, QStringLiteral("user-audio-menu"));
  session.click(composer);
  session.wait_for(QStringLiteral("user-audio-menu"), "visible", false);
  // The chevron that opened it closes it again, as before.
  session.click(QStringLiteral("input-audio-menu"));
  session.wait_for(QStringLiteral("user-audio-menu"), "visible", true);
  session.click(QStringLiteral("input-audio-menu"));
  session.wait_for(QStringLiteral("user-audio-menu"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SidebarMenusWindow, OpeningAnotherRowsMenuClosesTheFirst) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  const QString first = tab_to_first_row(session);
  session.key(Qt::Key_Menu);
  session.wait_for(first, "menuOpen", true);
  // Tab goes through the open menu's entries and on to the next row.
  QString second;
  for (int press = 0; press < 8 && second.isEmpty(); ++press) {
    session.key(Qt::Key_Tab);
    if (is_row(focused_name(session)) && focused_name(session) != first) second = focused_name(session);
  }
  ASSERT_FALSE(second.isEmpty()) << "Tab reached " << focused_name(session).toStdString();
  session.key(Qt::Key_F10, Qt::ShiftModifier);
  session.wait_for(second, "menuOpen", true);
  session.wait_for(second + "-menu", "visible", true);
  EXPECT_FALSE(session.item(first)->property("menuOpen").toBool());
  EXPECT_FALSE(session.item(first + "-menu")->isVisible());
  session.key(Qt::Key_Escape);
  session.wait_for(second, "menuOpen", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SidebarMenusWindow, TheScopeHeaderOpensTheSpacesMenu) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  const QString header = QStringLiteral("sidebar-scope-header"), menu = QStringLiteral("sidebar-scope-menu");
  session.click(header);
  session.wait_for(menu, "visible", true);
  struct Entry {
    const char* id;
    bool enabled;
  };
  // The demo's first scope is a space: six entries, "Invite" disabled (no homeserver to invite on).
  const Entry entries[] = {{"sidebar-scope-mark-read", true}, {"sidebar-space-search", true},
                           {"sidebar-scope-invite", false},   {"sidebar-scope-copy-link", true},
                           {"sidebar-scope-settings", true}, {"sidebar-scope-leave", true}};
  // The menu makes its entries as it opens; they are in place by the frame that draws them.
  const auto entry_y = [&](const char* id) {
    QQuickItem* item = session.item_within(menu, QString::fromLatin1(id));
    return item ? item->mapToScene({0, 0}).y() : -1.0;
  };
  QTest::qWaitFor([&] { return entry_y(entries[5].id) > entry_y(entries[0].id); }, 5000);
  double last_y = -1;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.id);
    QQuickItem* item = session.item_within(menu, QString::fromLatin1(e.id));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->isEnabled(), e.enabled);
    const double y = item->mapToScene({0, 0}).y();
    EXPECT_GT(y, last_y);  // in this order, top to bottom
    last_y = y;
  }
  session.screenshot(QStringLiteral("sidebar-scope-menu"));
  // Choosing an entry closes the menu.
  session.click(QStringLiteral("sidebar-scope-mark-read"), menu);
  session.wait_for(menu, "visible", false);
  EXPECT_FALSE(session.item(header)->property("activeFocus").toBool());  // a click never moves the focus
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace sidebar_menus_window_test
}  // namespace tovren::testing
