// The demo workspace's drawn controls, walked by objectName: each control's accessible name, as
// the accessibility tree gives it to a screen reader, is its label; a toggle renames its control;
// and the unread badges and rail markers are drawn where the workspace has activity.
#include <QAccessible>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "ui/root/tovren.h"
#include "window_session.h"

namespace tovren::testing {
namespace control_labels_window_test {

QString demo_room(const char* local) { return QStringLiteral("!%1:demo.tovren.invalid").arg(QLatin1String(local)); }

// The element id of a voice channel's row.
QString voice_row(WindowSession& session, const QString& room_id) {
  for (const auto& row : session.root()->channel_sidebar()->snapshot().voice_rows)
    if (QString::fromStdString(row.room_id) == room_id) return QString::fromStdString(row.element_id);
  return QStringLiteral("voice-room-of-") + room_id;
}

struct NamedControl {
  QString object_name;
  QString label;
  QString tooltip = {};  // when a working control's tooltip says more than its label
};

void expect_names(WindowSession& session, const std::vector<NamedControl>& controls) {
  for (const NamedControl& c : controls) {
    QQuickItem* item = session.item(c.object_name);
    ASSERT_NE(item, nullptr) << c.object_name.toStdString();
    EXPECT_TRUE(item->isVisible()) << c.object_name.toStdString();
    EXPECT_EQ(accessible_name(item).toStdString(), c.label.toStdString()) << c.object_name.toStdString();
    // A control with a label property announces that label, and its tooltip reads the same (or what
    // the row gives) while it works.
    QVariant label = item->property("label");
    if (label.isValid()) EXPECT_EQ(label.toString().toStdString(), c.label.toStdString()) << c.object_name.toStdString();
    QVariant tooltip = item->property("tooltip");
    const QString expected_tooltip = c.tooltip.isEmpty() ? c.label : c.tooltip;
    if (tooltip.isValid() && item->isEnabled())
      EXPECT_EQ(tooltip.toString().toStdString(), expected_tooltip.toStdString()) << c.object_name.toStdString();
  }
}

TEST(ControlLabelsWindow, EveryDrawnControlIsNamedByItsLabel) {
  QAccessible::setActive(true);
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  const std::vector<NamedControl> controls = {
      // server rail
      {QStringLiteral("home-activity"), QStringLiteral("All conversations")},
      {QStringLiteral("direct-activity"), QStringLiteral("Direct messages")},
      {QStringLiteral("space-") + demo_room("reef"), QStringLiteral("The Reef")},
      {QStringLiteral("space-") + demo_room("workshop"), QStringLiteral("Deep Sea Workshop")},
      {QStringLiteral("space-") + demo_room("tovren"), QStringLiteral("Tovren")},
      {QStringLiteral("add-space"), QStringLiteral("Create or join a community")},
      {QStringLiteral("discover-activity"), QStringLiteral("Discover communities")},
      // sidebar
      {QStringLiteral("sidebar-scope-header"), QStringLiteral("The Reef")},
      {QStringLiteral("find-conversation"), QStringLiteral("Find a conversation")},
      {QStringLiteral("room-") + demo_room("general"), QStringLiteral("general")},
      {QStringLiteral("room-") + demo_room("games"), QStringLiteral("game-night")},
      // a voice channel's row is named by the room's place in the list
      {voice_row(session, demo_room("lounge")), QStringLiteral("lounge")},
      // room header
      {QStringLiteral("browse-threads"), QStringLiteral("Browse threads")},
      {QStringLiteral("open-pinned-messages"), QStringLiteral("View pinned messages")},
      {QStringLiteral("toggle-members"), QStringLiteral("Hide members")},  // the member list is open
      // member list
      {QStringLiteral("member-@blobfish:demo.tovren.invalid"), QStringLiteral("Open profile for blobfish")},
      {QStringLiteral("member-@largemouth-bass:demo.tovren.invalid"), QStringLiteral("Open profile for largemouth bass")},
      // composer
      {QStringLiteral("add-attachment"), QStringLiteral("Attach a file")},
      {QStringLiteral("composer-input"), QStringLiteral("Message")},
      {QStringLiteral("open-composer-emoji-picker"), QStringLiteral("Choose emoji"), QStringLiteral("Emoji")},
      {QStringLiteral("send-message"), QStringLiteral("Send message")},
      // user widget
      {QStringLiteral("user-mute"), QStringLiteral("Mute microphone")},
      {QStringLiteral("user-deafen"), QStringLiteral("Deafen call audio")},
      {QStringLiteral("profile-settings"), QStringLiteral("Open settings")},
      // badges read their counts
      {QStringLiteral("home-badge"), QStringLiteral("3")},
      {QStringLiteral("space-badge-") + demo_room("reef"), QStringLiteral("2")},
      {QStringLiteral("space-badge-") + demo_room("tovren"), QStringLiteral("1")},
      {QStringLiteral("room-badge-") + demo_room("games"), QStringLiteral("2")},
  };
  expect_names(session, controls);
  // A screen reader reads a button, not what is drawn in it: a button holding a badge says the
  // badge's count after its name.
  const std::vector<NamedControl> counted = {
      {QStringLiteral("space-") + demo_room("reef"), QStringLiteral("2")},
      {QStringLiteral("space-") + demo_room("tovren"), QStringLiteral("1")},
      // A conversation's row has actions: its hint follows the count.
      {QStringLiteral("room-") + demo_room("games"), QStringLiteral("2. Shift+F10 opens conversation actions; Tab moves into the menu")},
      {QStringLiteral("space-") + demo_room("workshop"), QString()},  // unread, but no badge
  };
  for (const NamedControl& c : counted)
    EXPECT_EQ(accessible_description(session.item(c.object_name)).toStdString(), c.label.toStdString()) << c.object_name.toStdString();

  // Toggles rename their controls as they change.
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(QStringLiteral("toggle-members"), "active", false);
  session.click(QStringLiteral("user-mute"));
  session.wait_for(QStringLiteral("user-mute"), "active", true);
  session.click(QStringLiteral("user-deafen"));
  session.wait_for(QStringLiteral("user-deafen"), "active", true);
  expect_names(session, {
                            {QStringLiteral("toggle-members"), QStringLiteral("Show members")},
                            {QStringLiteral("user-mute"), QStringLiteral("Unmute microphone")},
                            {QStringLiteral("user-deafen"), QStringLiteral("Enable call audio")},
                        });
  // A control whose feature is not built yet keeps its name and says why in its tooltip.
  QQuickItem* settings = session.item(QStringLiteral("profile-settings"));
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->isEnabled());
  EXPECT_EQ(settings->property("tooltip").toString(), QStringLiteral("Settings is not available in the demo"));
  // The sample workspace's pinned messages are its own: their button works.
  EXPECT_TRUE(session.item(QStringLiteral("open-pinned-messages"))->isEnabled());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ControlLabelsWindow, BadgesAndRailMarkersShowTheWorkspacesActivity) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  // The current space's marker is the tall pill; a space with unread rooms shows the short one.
  QQuickItem* reef = session.item(QStringLiteral("space-") + demo_room("reef"));
  QQuickItem* workshop = session.item(QStringLiteral("space-") + demo_room("workshop"));
  ASSERT_NE(reef, nullptr);
  ASSERT_NE(workshop, nullptr);
  auto marker_of = [](QQuickItem* item) -> QQuickItem* {
    for (QQuickItem* child : item->childItems())
      if (child->property("animationId").isValid()) return child;
    return nullptr;
  };
  QQuickItem* reef_marker = marker_of(reef);
  QQuickItem* workshop_marker = marker_of(workshop);
  ASSERT_NE(reef_marker, nullptr);
  ASSERT_NE(workshop_marker, nullptr);
  session.wait_for(QStringLiteral("space-") + demo_room("reef"), "isCurrent", true);
  EXPECT_EQ(reef_marker->property("animationId").toString(), QStringLiteral("rail-marker-space-") + demo_room("reef") + QStringLiteral("-selected"));
  EXPECT_EQ(workshop_marker->property("animationId").toString(),
            QStringLiteral("rail-marker-space-") + demo_room("workshop") + QStringLiteral("-unread"));
  EXPECT_TRUE(reef_marker->isVisible());
  EXPECT_TRUE(workshop_marker->isVisible());

  struct Badge {
    QString object_name, text;
    qreal min_width;
  };
  for (const Badge& b : {Badge{QStringLiteral("home-badge"), QStringLiteral("3"), 20},
                         Badge{QStringLiteral("room-badge-") + demo_room("games"), QStringLiteral("2"), 20}}) {
    session.wait_for(b.object_name, "visible", true);
    QQuickItem* badge = session.item(b.object_name);
    EXPECT_EQ(badge->property("text").toString(), b.text) << b.object_name.toStdString();
    EXPECT_EQ(badge->height(), 20) << b.object_name.toStdString();
    EXPECT_EQ(badge->width(), b.min_width) << b.object_name.toStdString();
  }
  // The unread dot of a room with news, and none on the room that is open.
  session.wait_for(QStringLiteral("room-unread-") + demo_room("games"), "visible", true);
  QQuickItem* general_dot = session.item(QStringLiteral("room-unread-") + demo_room("general"));
  ASSERT_NE(general_dot, nullptr);
  EXPECT_FALSE(general_dot->isVisible());
  session.screenshot(QStringLiteral("control-labels-badges-and-markers"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace control_labels_window_test
}  // namespace tovren::testing
