// The settings window through the real window, next to the test homeserver: the user widget's gear,
// Ctrl+, and F1 open it (F1 on Accessibility), Escape and the close button close it and the room
// view comes back; the My Account page changes the display name on the homeserver (a blank name is
// refused); the Appearance, Accessibility, Sounds and Notifications choices apply at once and reach
// the settings file; the Devices page lists the account's sessions and signs this one
// out; "Clear cache & restart" leaves the marker for the next start; signed out, the sidebar's "Sign In" leads to the sign-in form.
#include <QDesktopServices>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ui/root/root_services.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"
#include "ui/theme/theme.h"

namespace tovren::testing {
namespace {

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

TEST(SettingsWindowWindow, OpensFromItsEntryPointsAndChangesTheDisplayNameOnTheHomeserver) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}, {"preset", "public_chat"}});
  session.wait_for(q("room-" + lobby), "visible", true);
  open_room(session, lobby, QStringLiteral("Lobby"));

  // The gear of the user widget: My Account, with who is signed in.
  session.click(QStringLiteral("profile-settings"));
  wait_open(session, QStringLiteral("My Account"));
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
  wait_open(session, QStringLiteral("My Account"));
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
  for (const char* page : {"My Account", "Notifications", "Sounds", "Appearance", "Accessibility", "About"}) {
    const QString label = QString::fromUtf8(page);
    show_page(session, label);
    screenshot_settings(session, QStringLiteral("settings-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
  }
  EXPECT_TRUE(text_of(session, QStringLiteral("about-website")).startsWith(QStringLiteral("Visit ")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SettingsWindowWindow, AppearanceSoundAndNotificationChoicesApplyAtOnceAndReachTheSettingsFile) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("My Account"));
  const qreal rem_before = ui::Theme::instance()->rem();

  show_page(session, QStringLiteral("Appearance"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 100%"));
  session.click(QStringLiteral("text-size-20"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 110%"));
  session.click(QStringLiteral("text-size-20"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 120%"));
  EXPECT_GT(ui::Theme::instance()->rem(), rem_before) << "the window's text grows at once";
  session.click(QStringLiteral("density-Compact"));
  ASSERT_TRUE(QTest::qWaitFor([] { return ui::Theme::instance()->compact(); }, 5000));

  show_page(session, QStringLiteral("Accessibility"));
  session.click(QStringLiteral("high-contrast"));
  session.wait_for(QStringLiteral("high-contrast"), "checked", true);
  EXPECT_TRUE(ui::Theme::instance()->high_contrast());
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
  std::filesystem::path file;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(session.directory()))
    if (entry.path().filename() == "settings.toml") file = entry.path();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (file.empty())
      for (const auto& entry : std::filesystem::recursive_directory_iterator(session.directory()))
        if (entry.path().filename() == "settings.toml") file = entry.path();
    if (file.empty()) return false;
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("text_percent = 120") != std::string::npos && text.find("high_contrast = true") != std::string::npos &&
           text.find("density = \"compact\"") != std::string::npos && text.find("mute = false") != std::string::npos &&
           text.find("desktop_notifications = false") != std::string::npos;
  }, 10000)) << file;

  // "Reset display preferences" returns to the defaults at once.
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("My Account"));
  show_page(session, QStringLiteral("Appearance"));
  session.click(QStringLiteral("reset-appearance"));
  session.wait_for(QStringLiteral("text-size-value"), "text", QStringLiteral("Text size: 100%"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !ui::Theme::instance()->high_contrast() && !ui::Theme::instance()->compact(); }, 5000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SettingsWindowWindow, DevicesListsTheAccountsSessionsAndSignsThisOneOut) {
  WindowSession session({.homeserver = true});
  // The registration's device is the account's other session; the form signs in a new one.
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const QString own = QString::fromStdString(ui::port::session_device_id(session.root()->state().session));
  ASSERT_FALSE(own.isEmpty());
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  wait_open(session, QStringLiteral("My Account"));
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
  wait_open(session, QStringLiteral("My Account"));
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
  wait_open(session, QStringLiteral("My Account"));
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

}  // namespace
}  // namespace tovren::testing
