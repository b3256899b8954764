// The homeserver stops accepting the session (the account was signed out everywhere from another
// device): the window says so with the connection banner and keeps the conversations on screen;
// "Sign in again" signs out and lists the account, whose sign-in form comes with the user's name,
// and the password brings the workspace back.
#include <QQuickItem>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"
#include "window_session.h"

namespace tovren::testing {
namespace session_rejected_window_test {

TEST(SessionRejectedWindow, TheBannerSaysSoAndSigningInAgainBringsTheWorkspaceBack) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = hs.register_user("alice", "secret");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  hs.send_message(alice, lobby, "Kept on screen");
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  choose_server(session);
  sign_in(session, QStringLiteral("alice"), QStringLiteral("secret"));
  session.wait_for_text(QStringLiteral("Lobby"));

  // Signed out everywhere from another device: the window's access and refresh tokens are gone.
  TestUser phone = hs.login("alice", "secret");
  ASSERT_EQ(hs.request("POST", "/_matrix/client/v3/logout/all", nlohmann::json::object(), phone.access_token).status, 200);
  // A message from a device signed in afterwards ends the window's waiting sync; the next is refused.
  hs.send_message(hs.login("alice", "secret"), lobby, "From the tablet");
  session.wait_for(QStringLiteral("connection-banner"), "visible", true);
  session.wait_for_text(QStringLiteral("Sign-in required"));
  session.wait_for_text(QStringLiteral("The server no longer accepts this session. Your cached conversations are still available."));
  session.wait_for(QStringLiteral("button-Retry connection"), "visible", false);
  session.wait_for(QStringLiteral("button-Sign in again"), "visible", true);
  // The window has room for the whole line: neither the title nor the detail is cut.
  session.wait_for(QStringLiteral("connection-title"), "truncated", false);
  session.wait_for(QStringLiteral("connection-detail"), "truncated", false);
  session.wait_for_text(QStringLiteral("Lobby"));
  session.screenshot(QStringLiteral("session-rejected"));

  // Signed out here too; the account stays listed, waiting for its password.
  session.click(QStringLiteral("button-Sign in again"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  session.wait_for_text(QStringLiteral("Password required"));
  session.screenshot(QStringLiteral("session-rejected-saved-account"));
  reconnect_saved_account(session, user_id(session, "alice"));
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  session.wait_for(QStringLiteral("auth-password"), "activeFocus", true);
  EXPECT_TRUE(session.item(QStringLiteral("auth-username"))->property("text").toString().contains(QStringLiteral("alice")));
  session.screenshot(QStringLiteral("session-rejected-sign-in"));
  enter(session, QStringLiteral("auth-password"), QStringLiteral("secret"));
  session.click(QStringLiteral("auth-submit"));
  wait_for_workspace(session, user_id(session, "alice"));
  session.wait_for(QStringLiteral("connection-banner"), "visible", false);
  session.wait_for_text(QStringLiteral("Lobby"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The window's device deleted from another device of the account: the homeserver says so (no soft
// logout), so "Sign in again" asks for the password without promising the device, and the password
// is sent once, signing in a new device; the deleted one never comes back under its id.
TEST(SessionRejectedWindow, ADeviceDeletedElsewhereSignsInAsANewDeviceWithThePasswordSentOnce) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "secret");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  session.wait_for_text(QStringLiteral("Lobby"));
  const std::string deleted = ui::port::session_device_id(session.root()->state().session);

  TestUser phone = hs.login("alice", "secret");
  const std::string device_path = "/_matrix/client/v3/devices/" + TestHomeserver::encode(deleted);
  HttpResult asked = hs.request("DELETE", device_path, nlohmann::json::object(), phone.access_token);
  ASSERT_EQ(asked.status, 401) << asked.raw;
  nlohmann::json auth = {{"type", "m.login.password"},
                         {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                         {"password", "secret"},
                         {"session", asked.body.value("session", "")}};
  ASSERT_EQ(hs.request("DELETE", device_path, {{"auth", auth}}, phone.access_token).status, 200);
  hs.send_message(phone, lobby, "From the phone");
  session.wait_for(QStringLiteral("button-Sign in again"), "visible", true);
  session.click(QStringLiteral("button-Sign in again"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  reconnect_saved_account(session, alice.user_id);
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  session.wait_for(QStringLiteral("auth-password"), "activeFocus", true);
  EXPECT_FALSE(text_of(session, QStringLiteral("auth-notice")).contains(QStringLiteral("on this device")))
      << "the form promises the deleted device: " << text_of(session, QStringLiteral("auth-notice")).toStdString();

  const int logins = hs.password_logins();
  enter(session, QStringLiteral("auth-password"), QStringLiteral("secret"));
  session.click(QStringLiteral("auth-submit"));
  wait_for_workspace(session, alice.user_id);
  EXPECT_EQ(hs.password_logins() - logins, 1) << "the password was sent more than once";
  const std::string renewed = ui::port::session_device_id(session.root()->state().session);
  EXPECT_NE(renewed, deleted);
  HttpResult devices = hs.request("GET", "/_matrix/client/v3/devices", nullptr, phone.access_token);
  ASSERT_EQ(devices.status, 200) << devices.raw;
  for (const nlohmann::json& d : devices.body["devices"]) EXPECT_NE(d.value("device_id", ""), deleted) << devices.raw;
  session.wait_for_text(QStringLiteral("Lobby"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace session_rejected_window_test
}  // namespace tovren::testing
