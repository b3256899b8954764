// The demo workspace by keyboard only: F6 walks the regions, Tab the controls of the focused
// region and of the topmost layer only, Escape closes one thing per press in its fixed order, and
// the context-menu key opens the focused row's menu.
//
// The layers whose views a later round draws are opened by the root's own handlers; where a layer
// must hold controls, a plain OverlayLayer with three buttons stands in for its view.
#include <QKeySequence>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/root/tovren.h"
#include "window_session.h"

namespace tovren::testing {
namespace keyboard_window_test {

const QString sidebar = QStringLiteral("channel-list"), composer = QStringLiteral("composer-input"),
              workspace = QStringLiteral("tovren-root");

void open(WindowSession& session, const std::function<void(ui::RootState&)>& change) {
  session.root()->update([&](ui::RootUpdate& u) { change(u.state); });
}

// A stand-in for the image viewer's view: shown while it is the topmost layer.
void add_layer_stand_in(WindowSession& session) {
  QQmlComponent component(qmlEngine(session.window()));
  component.setData(R"(
import QtQuick
import QtQuick.Controls
import Tovren
OverlayLayer {
  layerId: "image-viewer"; title: "Image preview"
  visible: parent !== null && parent.topmostLayer === layerId
  x: 300; y: 200; width: 400; height: 80; z: 100
  Row {
    Button { objectName: "stand-in-first"; text: "First" }
    Button { objectName: "stand-in-second"; text: "Second" }
    Button { objectName: "stand-in-third"; text: "Third" }
  }
}
)",
                    QUrl(QStringLiteral("qrc:/keyboard-test/StandIn.qml")));
  auto* layer = qobject_cast<QQuickItem*>(component.create());
  ASSERT_NE(layer, nullptr) << component.errorString().toStdString();
  layer->setParent(session.item(workspace));
  layer->setParentItem(session.item(workspace));
}

// A channel row, reached as a keyboard user does: F6 to the sidebar (which hands the focus to its
// current row), Tab onto a row's button; a row that has the focus already is kept.
QString tab_to_first_row(WindowSession& session) {
  auto in_sidebar = [&] {
    QQuickItem* focused = session.window()->activeFocusItem();
    for (QQuickItem* it = focused; it; it = it->parentItem())
      if (it == session.item(sidebar)) return true;
    return false;
  };
  for (int press = 0; press < 3 && !in_sidebar(); ++press) session.key(Qt::Key_F6);
  session.wait_for(sidebar, "activeFocus", true);
  if (!focused_name(session).startsWith(QStringLiteral("room-"))) session.key(Qt::Key_Tab);
  QString row = focused_name(session);
  EXPECT_TRUE(row.startsWith(QStringLiteral("room-"))) << "Tab from the sidebar reached " << row.toStdString();
  return row;
}

TEST(KeyboardWindow, F6CyclesTheRegionsAndTabStaysInsideTheTopmostLayer) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));

  // The ring of a text room: sidebar, composer, window start, and back the other way.
  struct Press {
    Qt::KeyboardModifiers modifiers;
    QString lands_on;  // empty: the window start (a control of the workspace outside both)
  };
  const Press ring[] = {{Qt::NoModifier, sidebar},   {Qt::NoModifier, composer}, {Qt::NoModifier, {}},
                        {Qt::NoModifier, sidebar},   {Qt::ShiftModifier, {}},    {Qt::ShiftModifier, composer},
                        {Qt::ShiftModifier, sidebar}};
  for (const Press& p : ring) {
    session.key(Qt::Key_F6, p.modifiers);
    if (!p.lands_on.isEmpty()) {
      session.wait_for(p.lands_on, "activeFocus", true);
      continue;
    }
    QQuickItem* focused = session.window()->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused->objectName(), sidebar);
    EXPECT_NE(focused->objectName(), composer);
    EXPECT_NE(focused, session.item(workspace)) << "the window start lands on its first control";
  }

  // Tab walks the sidebar's rows and Shift+Tab walks back.
  QString first_row = tab_to_first_row(session);
  session.key(Qt::Key_Tab);
  QString second_row = focused_name(session);
  EXPECT_TRUE(second_row.startsWith(QStringLiteral("room-")) && second_row != first_row) << second_row.toStdString();
  session.key(Qt::Key_Tab, Qt::ShiftModifier);
  session.wait_for(first_row, "activeFocus", true);

  // A layer opens: it takes the keyboard, Tab wraps inside it, F6 stays put, Escape gives the
  // focus back to the row that had it.
  add_layer_stand_in(session);
  open(session, [](ui::RootState& s) { s.layers.image_viewer = true; });
  session.wait_for(workspace, "topmostLayer", QStringLiteral("image-viewer"));
  session.wait_for(QStringLiteral("stand-in-first"), "activeFocus", true);
  session.screenshot(QStringLiteral("keyboard-layer-stand-in"));
  struct TabPress {
    Qt::KeyboardModifiers modifiers;
    const char* lands_on;
  };
  for (const TabPress& t : {TabPress{Qt::NoModifier, "stand-in-second"}, TabPress{Qt::NoModifier, "stand-in-third"},
                            TabPress{Qt::NoModifier, "stand-in-first"}, TabPress{Qt::ShiftModifier, "stand-in-third"},
                            TabPress{Qt::ShiftModifier, "stand-in-second"}}) {
    session.key(Qt::Key_Tab, t.modifiers);
    EXPECT_EQ(focused_name(session).toStdString(), t.lands_on);
  }
  session.key(Qt::Key_F6);
  EXPECT_EQ(focused_name(session).toStdString(), "stand-in-second") << "F6 does nothing while a layer is open";
  session.key(Qt::Key_Escape);
  session.wait_for(workspace, "topmostLayer", QString());
  session.wait_for(first_row, "activeFocus", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(KeyboardWindow, EscapeClosesOneThingPerPressInItsOrder) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  // After each Escape: the topmost layer the window then shows and a check of what else is open.
  struct After {
    QString topmost;
    std::function<bool(const ui::RootState&)> still;
    const char* what;
  };
  struct Case {
    const char* what;
    std::function<void()> open;
    std::vector<After> presses;
    std::function<void(ui::RootState&)> close_rest;  // what Escape must leave open, closed by hand
  };
  auto nothing = [](const ui::RootState&) { return true; };
  QString row;
  const Case cases[] = {
      {"the image viewer over the settings view",
       [&] { open(session, [](ui::RootState& s) { s.layers.image_viewer = true; s.main_view = ui::MainView::Settings; }); },
       {{QStringLiteral("settings-overlay"), nothing, "the image viewer only"},
        {QString(), [](const ui::RootState& s) { return s.main_view == ui::MainView::Conversation; }, "then the settings view"}},
       {}},
      {"verification over the quick switcher keeps the key",
       [&] { open(session, [](ui::RootState& s) { s.layers.verification = s.layers.quick_switcher = true; }); },
       {{QStringLiteral("verification-layer"), [](const ui::RootState& s) { return s.layers.quick_switcher; }, "nothing"}},
       [](ui::RootState& s) { s.layers.verification = s.layers.quick_switcher = false; }},
      {"the profile popup over room settings",
       [&] {
         open(session, [](ui::RootState& s) {
           s.members.profile_popup = ui::UserProfilePopup{};
           s.layers.user_profile_popup = s.layers.room_settings = true;
           s.room_settings_room = "!games:demo.tovren.invalid";
         });
       },
       {{QStringLiteral("room-settings-overlay"), [](const ui::RootState& s) { return !s.members.profile_popup; }, "the popup"},
        {QString(), [](const ui::RootState& s) { return !s.room_settings_room; }, "then room settings"}},
       {}},
      {"a row menu opened by the context-menu key over an open thread",
       [&] {
         open(session, [](ui::RootState& s) { s.timeline.thread_pane.thread_root = "$thread-root"; });
         row = tab_to_first_row(session);
         session.key(Qt::Key_Menu);
         session.wait_for(row, "menuOpen", true);
       },
       {{QString(), [&](const ui::RootState& s) { return !s.sidebar.room_menu_id && s.timeline.thread_pane.thread_root; }, "the menu"},
        {QString(), [](const ui::RootState& s) { return !s.timeline.thread_pane.thread_root; }, "then the thread"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    for (const After& after : c.presses) {
      SCOPED_TRACE(after.what);
      session.key(Qt::Key_Escape);
      session.wait_for(workspace, "topmostLayer", after.topmost);
      EXPECT_TRUE(after.still(session.root()->state()));
    }
    if (c.close_rest) open(session, c.close_rest);
    session.wait_for(workspace, "topmostLayer", QString());
  }
  // The menu's Escape handed the keyboard to the composer; with nothing left open, Escape is not
  // used and the composer keeps it.
  session.wait_for(composer, "activeFocus", true);
  session.key(Qt::Key_Escape);
  session.wait_for(composer, "activeFocus", true);
  EXPECT_FALSE(session.item(row)->property("menuOpen").toBool());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(KeyboardWindow, TheContextMenuKeyOpensTheFocusedRowsMenu) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool opens;
  };
  const Case cases[] = {{Qt::Key_Menu, Qt::NoModifier, true},
                        {Qt::Key_Menu, Qt::ShiftModifier, true},
                        {Qt::Key_F10, Qt::ShiftModifier, true},
                        {Qt::Key_F10, Qt::NoModifier, false},
                        {Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier, false},
                        {Qt::Key_Menu, Qt::ControlModifier, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
    QString row = tab_to_first_row(session);
    session.key(c.key, c.modifiers);
    // The key is handled as it is pressed: the row's state is final here.
    EXPECT_EQ(session.item(row)->property("menuOpen").toBool(), c.opens);
    if (!c.opens) continue;
    session.key(Qt::Key_Escape);
    session.wait_for(row, "menuOpen", false);
    // Closing the menu hands the keyboard to the composer.
    session.wait_for(composer, "activeFocus", true);
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace keyboard_window_test
}  // namespace tovren::testing
