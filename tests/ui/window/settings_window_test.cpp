// The settings window through the real window, next to the test homeserver: the user widget's gear,
// Ctrl+, and F1 open it (F1 on Accessibility), Escape and the close button close it and the room
// view comes back; the My Account page changes the display name on the homeserver (a blank name is
// refused); the Appearance, Accessibility, Sounds and Notifications choices apply at once and reach
// the settings file; the Devices page lists the account's sessions and signs this one
// out; "Clear cache & restart" leaves the marker for the next start; signed out, the sidebar's "Sign In" leads to the sign-in form.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/app/root_services.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"
#include "ui/theme/theme.h"

namespace tovren::testing {
namespace settings_window_test {

bool window_shown(WindowSession& session) {
  QQuickItem* card = session.item(QStringLiteral("settings-window"));
  return card && card->isVisible();
}

void wait_open(WindowSession& session, const QString& title) {
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.wait_for(QStringLiteral("settings-title"), "text", title);
}

void wait_closed(WindowSession& session) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_shown(session); }, 10000)) << "the settings window stays open";
}

// Selects a page by its tab and waits for its title.
void show_page(WindowSession& session, const QString& label) {
  session.click(QStringLiteral("settings-tab-") + label);
  session.wait_for(QStringLiteral("settings-title"), "text", label);
  session.wait_for(QStringLiteral("settings-tab-") + label, "checked", false);  // tabs are buttons, never toggles
}

// A picture of the window once the settings window's entrance has played.
void screenshot_settings(WindowSession& session, const QString& name) {
  QTest::mouseMove(session.window(), QPoint(5, session.window()->height() - 5));
  session.wait_for(QStringLiteral("dialog-content-enter-false"), "opacity", 1.0);
  session.screenshot(name);
}

// A place in an item, in its own coordinates, taken from its size.
using PlaceIn = std::function<QPointF(const QQuickItem&)>;

// The colour the window shows at `at` of the item. The grab lays the window out first (a banner
// that went meanwhile moves everything up), so the item's place is read after it, never before.
QColor drawn_at(WindowSession& session, const QString& name, const PlaceIn& at) {
  const QImage frame = session.window()->grabWindow();
  QQuickItem* item = session.item(name);
  if (!item) throw WindowTestFailure(("no " + name).toStdString());
  return frame.pixelColor((item->mapToScene(at(*item)) * session.window()->devicePixelRatio()).toPoint());
}

// Four pixels in from the item's left edge, halfway down; four pixels above its bottom.
QPointF left_middle(const QQuickItem& item) { return QPointF(4, item.height() / 2); }
QPointF left_bottom(const QQuickItem& item) { return QPointF(4, item.height() - 4); }

// Colours that differ by no more than the rounding of blended edges.
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// Waits until the window shows `colour` at `at` of the item (a change is drawn with the next frame,
// and an opening window fades in first).
void wait_drawn(WindowSession& session, const QString& name, const PlaceIn& at, QColor colour) {
  QColor seen;
  const bool drawn = QTest::qWaitFor([&] {
    seen = drawn_at(session, name, at);
    return near(seen, colour);
  }, 10000);
  ASSERT_TRUE(drawn) << name.toStdString() << " shows " << seen.name().toStdString() << ", not " << colour.name().toStdString();
}

// The settings window's sidebar, beside its tabs (inside its margin).
void wait_sidebar_drawn(WindowSession& session, QColor colour) {
  ASSERT_NE(session.item(QStringLiteral("settings-sidebar")), nullptr);
  wait_drawn(session, QStringLiteral("settings-sidebar"), left_middle, colour);
}

QColor colour_of(WindowSession& session, const QString& name) {
  QQuickItem* item = session.item(name);
  return item ? item->property("color").value<QColor>() : QColor();
}

qreal font_size_of(WindowSession& session, const QString& name) {
  QQuickItem* item = session.item(name);
  return item ? item->property("font").value<QFont>().pixelSize() : 0;
}

// The settings file's text once it holds every one of `wanted` (the save follows the last change).
std::string wait_for_settings_file(WindowSession& session, const std::vector<std::string>& wanted) {
  std::filesystem::path file;
  std::string text;
  const bool written = QTest::qWaitFor([&] {
    if (file.empty())
      for (const auto& entry : std::filesystem::recursive_directory_iterator(session.directory()))
        if (entry.path().filename() == "settings.toml") file = entry.path();
    if (file.empty()) return false;
    std::ifstream in(file);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    for (const std::string& line : wanted)
      if (text.find(line) == std::string::npos) return false;
    return true;
  }, 10000);
  EXPECT_TRUE(written) << file << ":\n" << text;
  return text;
}

TEST(SettingsWindowWindow, OpensFromItsEntryPointsAndChangesTheDisplayNameOnTheHomeserver) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}, {"preset", "public_chat"}});
  session.wait_for(q("room-" + lobby), "visible", true);
  open_room(session, lobby, QStringLiteral("Lobby"));

  // The gear of the user widget: the window opens on Voice & Video; My Account says who is signed in.
  session.click(QStringLiteral("profile-settings"));
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  EXPECT_EQ(text_of(session, QStringLiteral("profile-card-user-id")), QString::fromStdString(alice.user_id));
  EXPECT_TRUE(text_of(session, QStringLiteral("settings-version")).startsWith(QStringLiteral("Tovren ")));
  EXPECT_TRUE(text_of(session, QStringLiteral("settings-version")).endsWith(QStringLiteral(" (release)")));
  EXPECT_TRUE(session.item(QStringLiteral("button-Change profile picture"))->isEnabled());
  EXPECT_EQ(session.item(QStringLiteral("button-Sign Out"))->isVisible(), true);
  screenshot_settings(session, QStringLiteral("settings-my-account"));

  // Ctrl+, while open changes nothing; Escape closes and the conversation is back.
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("My Account"));
  session.key(Qt::Key_Escape);
  wait_closed(session);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Lobby"));

  // Ctrl+, opens it; a blank name is refused, a name with spaces around it is sent without them.
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  enter(session, QStringLiteral("profile-display-name"), QStringLiteral("   "));
  session.click(QStringLiteral("button-Save display name"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Enter a display name first."));
  enter(session, QStringLiteral("profile-display-name"), QStringLiteral("  Alice Liddell  "));
  session.click(QStringLiteral("button-Save display name"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Display name updated"));
  HttpResult profile = hs.request("GET", "/_matrix/client/v3/profile/" + TestHomeserver::encode(alice.user_id), nullptr,
                                  alice.access_token);
  EXPECT_EQ(profile.body["displayname"], "Alice Liddell");
  session.wait_for(QStringLiteral("profile-card-name"), "text", QStringLiteral("Alice Liddell"));
  session.wait_for(QStringLiteral("settings-identity-name"), "text", QStringLiteral("Alice Liddell"));

  // F1 in the open window selects Accessibility, with the shortcut reference.
  session.key(Qt::Key_F1);
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Accessibility"));
  session.wait_for(QStringLiteral("shortcut-3"), "visible", true);

  // The close button; then F1 opens the window on Accessibility.
  session.click(QStringLiteral("close-settings"));
  wait_closed(session);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Lobby"));
  session.key(Qt::Key_F1);
  wait_open(session, QStringLiteral("Accessibility"));

  // Every page, and About's licence button hands the licence page to the desktop.
  for (const char* page : {"My Account", "Notifications", "Voice & Video", "Sounds", "Appearance", "Accessibility", "About"}) {
    const QString label = QString::fromUtf8(page);
    show_page(session, label);
    screenshot_settings(session, QStringLiteral("settings-") +
                                     label.toLower().replace(QStringLiteral(" & "), QStringLiteral("-")).replace(QLatin1Char(' '), QLatin1Char('-')));
  }
  EXPECT_TRUE(text_of(session, QStringLiteral("about-website")).startsWith(QStringLiteral("Visit ")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The settings window covers the workspace for the pointer too: over its dimmed edge or its card,
// a rail button beneath is not hovered and shows no tooltip, as it does with the window closed.
TEST(SettingsWindowWindow, NothingBeneathTheWindowIsHoveredOrShowsItsTooltip) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}, {"preset", "public_chat"}});
  open_room(session, lobby, QStringLiteral("Lobby"));
  QQuickItem* home = session.item(QStringLiteral("home-activity"));
  ASSERT_TRUE(home);
  const QRectF button = home->mapRectToScene(QRectF(0, 0, home->width(), home->height()));
  auto rail_tooltip_shown = [&] { return shown(session, QStringLiteral("rail-tooltip")); };
  auto rest_at = [&](QPointF at) {
    QTest::mouseMove(session.window(), at.toPoint());
    QCoreApplication::processEvents();  // the move delivered, with what it changed
  };

  // Closed: the button under the pointer is hovered and its tooltip shows.
  rest_at(button.center());
  EXPECT_TRUE(home->property("hovered").toBool());
  EXPECT_TRUE(QTest::qWaitFor(rail_tooltip_shown, 5000)) << "no rail tooltip without the settings window";
  rest_at(QPointF(session.window()->width() / 2.0, session.window()->height() / 2.0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rail_tooltip_shown(); }, 5000));

  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  session.wait_for(QStringLiteral("dialog-content-enter-false"), "opacity", 1.0);
  QQuickItem* card = session.item(QStringLiteral("settings-window"));
  const QRectF over_card = card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).intersected(button);
  ASSERT_FALSE(over_card.isEmpty()) << "the card does not cover the button";
  // On the dimmed edge beside the card (above or left of it), and on the card.
  const QPointF edge = button.top() < over_card.top() ? QPointF(button.center().x(), button.top() + 2)
                                                      : QPointF(button.left() + 2, button.center().y());
  ASSERT_FALSE(over_card.contains(edge));
  for (const QPointF at : {edge, over_card.center()}) {
    SCOPED_TRACE(at.x());
    rest_at(at);
    EXPECT_FALSE(home->property("hovered").toBool()) << "the rail button beneath the settings window is hovered";
    EXPECT_FALSE(rail_tooltip_shown());
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SettingsWindowWindow, AppearanceSoundAndNotificationChoicesApplyAtOnceAndReachTheSettingsFile) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  const qreal rem_before = ui::Theme::instance()->rem();
  wait_sidebar_drawn(session, QColor(0x151619));
  EXPECT_EQ(colour_of(session, QStringLiteral("settings-identity-name")), QColor(0xDBDEE1));
  const qreal title_size = font_size_of(session, QStringLiteral("settings-title"));

  show_page(session, QStringLiteral("Appearance"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 100%"));
  session.click(QStringLiteral("text-size-20"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 110%"));
  session.click(QStringLiteral("text-size-20"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 120%"));
  EXPECT_GT(ui::Theme::instance()->rem(), rem_before) << "the window's text grows at once";
  EXPECT_GT(font_size_of(session, QStringLiteral("settings-title")), title_size) << "the drawn title keeps its size";
  session.click(QStringLiteral("density-Compact"));
  ASSERT_TRUE(QTest::qWaitFor([] { return ui::Theme::instance()->compact(); }, 5000));

  show_page(session, QStringLiteral("Accessibility"));
  session.click(QStringLiteral("high-contrast"));
  session.wait_for(QStringLiteral("high-contrast"), "checked", true);
  EXPECT_TRUE(ui::Theme::instance()->high_contrast());
  // What is drawn follows: black behind the tabs, white names.
  wait_sidebar_drawn(session, QColor(Qt::black));
  EXPECT_EQ(colour_of(session, QStringLiteral("settings-identity-name")), QColor(0xFFFFFF));
  EXPECT_EQ(colour_of(session, QStringLiteral("settings-title")), QColor(0xFFFFFF));
  // The switch starts from the system's state and turns it the other way.
  const bool reduce_motion = !session.item(QStringLiteral("reduce-motion"))->property("checked").toBool();
  session.click(QStringLiteral("reduce-motion"));
  session.wait_for(QStringLiteral("reduce-motion"), "checked", reduce_motion);
  EXPECT_EQ(ui::Theme::instance()->reduce_motion(), reduce_motion);
  screenshot_settings(session, QStringLiteral("settings-accessibility-high-contrast"));

  show_page(session, QStringLiteral("Sounds"));
  session.click(QStringLiteral("mute-sounds"));
  session.wait_for(QStringLiteral("mute-sounds"), "checked", false);
  EXPECT_FALSE(session.root()->state().settings.sound_switches.mute);

  show_page(session, QStringLiteral("Notifications"));
  session.wait_for(QStringLiteral("desktop-notifications"), "checked", true);
  session.click(QStringLiteral("desktop-notifications"));
  session.wait_for(QStringLiteral("desktop-notifications"), "checked", false);
  session.click(QStringLiteral("manage-sounds"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Sounds"));
  session.key(Qt::Key_Escape);
  wait_closed(session);

  // The choices reach the settings file (written once the changes have settled).
  wait_for_settings_file(session, {"text_percent = 120", "high_contrast = true", "density = \"compact\"", "mute = false",
                                   "desktop_notifications = false"});

  // "Reset display preferences" returns to the defaults at once.
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  show_page(session, QStringLiteral("Appearance"));
  session.click(QStringLiteral("reset-appearance"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 100%"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !ui::Theme::instance()->high_contrast() && !ui::Theme::instance()->compact(); }, 5000));
  wait_sidebar_drawn(session, QColor(0x151619));
  EXPECT_EQ(font_size_of(session, QStringLiteral("settings-title")), title_size);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The frame of the settings overlay, which plays its entrance and exit (none with reduced motion).
QQuickItem* settings_frame(WindowSession& session) {
  for (QQuickItem* up = session.item(QStringLiteral("settings-window")); up; up = up->parentItem())
    if (up->property("layerId").toString() == QStringLiteral("settings-overlay")) return up;
  return nullptr;
}

// What the appearance choices change in the workspace: the channel sidebar's background beside the
// room list, the height of a channel row, the inset above a message that starts a run (its
// sender's picture), the header's text.
struct DrawnWorkspace {
  QColor sidebar;
  qreal room_row = 0;
  qreal message_inset = 0;
  qreal header_text = 0;
};

DrawnWorkspace drawn_workspace(WindowSession& session, const std::string& room, QQuickItem* message) {
  QQuickItem* list = session.item(QStringLiteral("channel-sidebar-scroll"));
  QQuickItem* row = session.item(q("room-" + room));
  QQuickItem* avatar = session.item_within(message->objectName(), QStringLiteral("message-sender-avatar"));
  if (!list || !row || !avatar) throw WindowTestFailure("the room list, the room's row or the sender's picture is missing");
  return {drawn_at(session, QStringLiteral("channel-sidebar-scroll"), left_bottom), row->height(),
          avatar->y(), font_size_of(session, QStringLiteral("room-header-title"))};
}

TEST(SettingsWindowWindow, TheDisplaySoundAndNotificationChoicesAreKeptAfterARestart) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}, {"preset", "public_chat"}});
  const std::string hello = hs.send_message(alice, lobby, "hello");
  session.wait_for(q("room-" + lobby), "visible", true);
  open_room(session, lobby, QStringLiteral("Lobby"));
  QTest::mouseMove(session.window(), QPoint(5, session.window()->height() - 5));
  const DrawnWorkspace plain = drawn_workspace(session, lobby, wait_for_message(session, hello));
  EXPECT_TRUE(near(plain.sidebar, QColor(0x151619))) << plain.sidebar.name().toStdString();
  EXPECT_EQ(plain.room_row, 34);
  EXPECT_EQ(plain.message_inset, 16);

  // Text size 120 %, compact spacing, high contrast, reduced motion flipped, the mute cue and
  // desktop notifications off.
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  show_page(session, QStringLiteral("Appearance"));
  session.click(QStringLiteral("text-size-20"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 110%"));
  session.click(QStringLiteral("text-size-20"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 120%"));
  session.click(QStringLiteral("density-Compact"));
  // The rows behind the window tighten at once.
  session.wait_for(q("room-" + lobby), "height", 26.0);
  wait_drawn(session, QStringLiteral("density-Compact"), left_middle, QColor(0x57C7A1));
  show_page(session, QStringLiteral("Accessibility"));
  session.click(QStringLiteral("high-contrast"));
  session.wait_for(QStringLiteral("high-contrast"), "checked", true);
  wait_sidebar_drawn(session, QColor(Qt::black));
  const bool reduce_motion = !session.item(QStringLiteral("reduce-motion"))->property("checked").toBool();
  session.click(QStringLiteral("reduce-motion"));
  session.wait_for(QStringLiteral("reduce-motion"), "checked", reduce_motion);
  show_page(session, QStringLiteral("Sounds"));
  session.click(QStringLiteral("mute-sounds"));
  session.wait_for(QStringLiteral("mute-sounds"), "checked", false);
  show_page(session, QStringLiteral("Notifications"));
  session.click(QStringLiteral("desktop-notifications"));
  session.wait_for(QStringLiteral("desktop-notifications"), "checked", false);
  session.key(Qt::Key_Escape);
  wait_closed(session);
  const DrawnWorkspace chosen = drawn_workspace(session, lobby, wait_for_message(session, hello));
  EXPECT_TRUE(near(chosen.sidebar, QColor(Qt::black))) << chosen.sidebar.name().toStdString();
  EXPECT_EQ(chosen.room_row, 26);
  EXPECT_EQ(chosen.message_inset, 10);
  EXPECT_GT(chosen.header_text, plain.header_text);
  wait_for_settings_file(session, {"text_percent = 120", "density = \"compact\"", "high_contrast = true",
                                   reduce_motion ? "reduce_motion = true" : "reduce_motion = false", "mute = false",
                                   "desktop_notifications = false"});

  // The next start draws every choice before anything is touched.
  session.restart();
  wait_for_workspace(session, alice.user_id);
  open_room(session, lobby, QStringLiteral("Lobby"));
  QTest::mouseMove(session.window(), QPoint(5, session.window()->height() - 5));
  const DrawnWorkspace again = drawn_workspace(session, lobby, wait_for_message(session, hello));
  EXPECT_TRUE(near(again.sidebar, QColor(Qt::black))) << again.sidebar.name().toStdString();
  EXPECT_EQ(again.room_row, chosen.room_row);
  EXPECT_EQ(again.message_inset, chosen.message_inset);
  EXPECT_EQ(again.header_text, chosen.header_text);
  session.screenshot(QStringLiteral("workspace-high-contrast-compact"));

  // The settings pages show them.
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  wait_sidebar_drawn(session, QColor(Qt::black));
  EXPECT_EQ(colour_of(session, QStringLiteral("settings-identity-name")), QColor(0xFFFFFF));
  ASSERT_NE(settings_frame(session), nullptr);
  EXPECT_EQ(settings_frame(session)->property("duration").toInt(), reduce_motion ? 0 : 140) << "the overlay's animation";
  show_page(session, QStringLiteral("Appearance"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 120%"));
  wait_drawn(session, QStringLiteral("density-Compact"), left_middle, QColor(0x57C7A1));
  show_page(session, QStringLiteral("Accessibility"));
  session.wait_for(QStringLiteral("high-contrast"), "checked", true);
  session.wait_for(QStringLiteral("reduce-motion"), "checked", reduce_motion);
  show_page(session, QStringLiteral("Sounds"));
  session.wait_for(QStringLiteral("mute-sounds"), "checked", false);
  session.wait_for(QStringLiteral("deafen-sounds"), "checked", true);
  show_page(session, QStringLiteral("Notifications"));
  session.wait_for(QStringLiteral("desktop-notifications"), "checked", false);
  screenshot_settings(session, QStringLiteral("settings-notifications-after-restart"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SettingsWindowWindow, DevicesListsTheAccountsSessionsAndSignsThisOneOut) {
  WindowSession session({.homeserver = true});
  // The registration's device is the account's other session; the form signs in a new one.
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const QString own = QString::fromStdString(ui::port::session_device_id(session.root()->state().session));
  ASSERT_FALSE(own.isEmpty());
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  session.click(QStringLiteral("button-Devices"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Devices"));
  const QString other = QStringLiteral("device-") + QString::fromStdString(alice.device_id);
  session.wait_for(other + QStringLiteral("-name"), "visible", true);
  session.wait_for(QStringLiteral("device-") + own + QStringLiteral("-name"), "visible", true);
  session.wait_for(QStringLiteral("refresh-devices"), "text", QStringLiteral("Refresh"));
  EXPECT_FALSE(session.item(QStringLiteral("no-other-devices"))->isVisible());

  // A new session of the account shows up after Refresh.
  HttpResult login = session.homeserver().request(
      "POST", "/_matrix/client/v3/login",
      {{"type", "m.login.password"}, {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}}, {"password", "pw-alice"},
       {"initial_device_display_name", "Phone"}},
      "");
  ASSERT_EQ(login.status, 200) << login.raw;
  const QString phone = QStringLiteral("device-") + QString::fromStdString(login.body["device_id"].get<std::string>());
  session.click(QStringLiteral("refresh-devices"));
  session.wait_for(phone + QStringLiteral("-name"), "text", QStringLiteral("Phone"));
  screenshot_settings(session, QStringLiteral("settings-devices"));

  // This device's "Sign out" ends the session: the sign-in screen comes back.
  session.click(QStringLiteral("button-Sign out"), QStringLiteral("device-") + own);
  session.wait_for(QStringLiteral("auth-card"), "visible", true);
  wait_closed(session);
}

TEST(SettingsWindowWindow, ClearCacheWritesTheMarkerAndAsksForARestart) {
  WindowSession session({.homeserver = true});
  int restarts = 0;
  ui::RootServices services;
  services.restart_application = [&restarts] { ++restarts; };
  ui::install_root_services(std::move(services));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  show_page(session, QStringLiteral("Data & Privacy"));
  EXPECT_FALSE(session.item(QStringLiteral("cache-clear-status"))->isVisible());
  screenshot_settings(session, QStringLiteral("settings-data-privacy"));
  session.click(QStringLiteral("button-Clear cache & restart"));
  session.wait_for(QStringLiteral("cache-clear-status"), "text", QStringLiteral("Clearing the cache and restarting..."));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Clearing the cache and restarting..."));
  EXPECT_EQ(restarts, 1);
  bool marker = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(session.directory()))
    if (entry.path().filename() == "clear-cache") marker = true;
  EXPECT_TRUE(marker) << "the next start finds the marker";
  ui::install_root_services({});
  // The next start clears the caches and loads the account again.
  session.restart();
  wait_for_workspace(session, alice.user_id);
}

TEST(SettingsWindowWindow, SignedOutTheAccountPagesLeadToTheSignInForm) {
  WindowSession session;
  session.wait_for(QStringLiteral("auth-card"), "visible", true);
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("Voice & Video"));
  show_page(session, QStringLiteral("My Account"));
  EXPECT_EQ(text_of(session, QStringLiteral("settings-identity-name")), QStringLiteral("Not signed in"));
  EXPECT_FALSE(session.item(QStringLiteral("switch-account")) && session.item(QStringLiteral("switch-account"))->isVisible());
  session.wait_for(QStringLiteral("button-Sign in"), "visible", true);
  screenshot_settings(session, QStringLiteral("settings-signed-out"));
  // The preference pages work without a session.
  show_page(session, QStringLiteral("Sounds"));
  session.click(QStringLiteral("button-Sign In"));
  wait_closed(session);
  session.wait_for(QStringLiteral("auth-card"), "visible", true);
}

}  // namespace settings_window_test
}  // namespace tovren::testing
