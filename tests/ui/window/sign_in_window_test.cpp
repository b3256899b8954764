// The sign-in screen as a user meets it, in the program's own window next to a test homeserver:
// a new account through the server step, a token and the server's policies; a refused sign-in
// with its message where it belongs; and a second start that restores the saved session from the
// keyring with nothing typed.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/root/tovren.h"
#include "ui/session_port/accounts.h"
#include "signed_in_window.h"
#include "window_session.h"

namespace tovren::testing {
namespace {

using nlohmann::json;

void sign_in_as_alice(WindowSession& session) {
  choose_server(session);
  enter(session, QStringLiteral("auth-username"), QStringLiteral("alice"));
  enter(session, QStringLiteral("auth-password"), QStringLiteral("secret"));
  session.click(QStringLiteral("auth-submit"));
  wait_for_workspace(session, "@alice:" + session.homeserver().server_name());
}

TEST(SignInWindow, ANewUserRegistersThroughATokenAndTheServerPoliciesAndLandsInTheWorkspace) {
  WindowSession session({.homeserver = true});
  TestUser bob = session.homeserver().register_user("bob", "pw-bob");  // before the server asks for a token
  const json policies = {{"terms", {{"version", "1"}, {"en", {{"name", "Terms of use"}, {"url", "https://example.org/terms"}}}}}};
  session.homeserver().set_config(
      {{"registration_flows", json::array({{{"stages", json::array({"m.login.registration_token", "m.login.terms"})}}})},
       {"registration_tokens", json::array({"let-me-in"})},
       {"terms_policies", policies}});
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  session.screenshot(QStringLiteral("sign-in-form"));

  session.click(QStringLiteral("auth-create-account"));
  session.wait_for(QStringLiteral("auth-server-step"), "visible", true);
  enter(session, QStringLiteral("auth-server"), QString::fromStdString(session.homeserver().base_url()));
  session.screenshot(QStringLiteral("sign-in-server-step"));
  session.click(QStringLiteral("auth-submit"));

  session.wait_for(QStringLiteral("auth-create-form"), "visible", true);
  session.wait_for(QStringLiteral("auth-policy0"), "text", QStringLiteral("Terms of use"));
  enter(session, QStringLiteral("auth-username"), QStringLiteral("dora"));
  enter(session, QStringLiteral("auth-password"), QStringLiteral("pw-dora"));
  enter(session, QStringLiteral("auth-confirm-password"), QStringLiteral("pw-dora"));
  enter(session, QStringLiteral("auth-registration-token"), QStringLiteral("let-me-in"));
  session.click(QStringLiteral("auth-accept-terms"));
  session.wait_for(QStringLiteral("auth-accept-terms"), "checked", true);
  session.screenshot(QStringLiteral("create-account-policies"));
  session.click(QStringLiteral("auth-submit"));

  const std::string dora_id = "@dora:" + session.homeserver().server_name();
  wait_for_workspace(session, dora_id);

  // Another user makes a room, writes in it and invites the new user. The window tells of the
  // invitation only by the unread mark on Home (the sidebar lists no invitations and nothing on
  // the screen accepts one), so the new user joins through the homeserver, as another of their
  // devices would; then the room and its messages reach the window.
  const std::string room = session.homeserver().create_room(bob, {{"name", "Reef crew"}, {"preset", "private_chat"}});
  session.homeserver().send_message(bob, room, "Welcome aboard, Dora.");
  session.homeserver().invite(bob, room, dora_id);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->server_rail()->property("homeUnread").toBool(); }, 15000))
      << "the invitation never marked Home";
  session.homeserver().join_room(session.homeserver().login("dora", "pw-dora"), room);
  const QString room_row = QStringLiteral("room-") + QString::fromStdString(room);
  session.wait_for(room_row, "visible", true);
  session.click(room_row);
  session.wait_for_text(QStringLiteral("Welcome aboard, Dora."));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SignInWindow, ARefusedSignInShowsItsMessageWhereItBelongs) {
  WindowSession session({.homeserver = true});
  session.homeserver().register_user("alice", "secret");
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  choose_server(session);
  struct Case {
    QString password;
    bool by_enter;  // Enter in the password input instead of the Sign in button
    QString shown_in, text;
  };
  const QString rejected = QStringLiteral("Sign-in was rejected. Check your username and password, and try again.");
  const QString no_password = QStringLiteral("Enter your password.");
  // Each case shows a different message from the one before, so each waits for its own submit.
  const Case cases[] = {
      {QString(), false, QStringLiteral("auth-field-error2"), no_password},
      {QStringLiteral("not-it"), false, QStringLiteral("auth-error"), rejected},
      {QString(), true, QStringLiteral("auth-field-error2"), no_password},
      {QStringLiteral("not-it-either"), true, QStringLiteral("auth-error"), rejected},
  };
  enter(session, QStringLiteral("auth-username"), QStringLiteral("alice"));
  for (const Case& c : cases) {
    SCOPED_TRACE((c.text + (c.by_enter ? QStringLiteral(" (Enter)") : QString())).toStdString());
    if (!c.password.isEmpty()) enter(session, QStringLiteral("auth-password"), c.password);
    if (c.by_enter) {
      if (c.password.isEmpty()) session.click(QStringLiteral("auth-password"));
      session.wait_for(QStringLiteral("auth-password"), "activeFocus", true);
      session.key(Qt::Key_Return);
    } else {
      session.click(QStringLiteral("auth-submit"));
    }
    session.wait_for(c.shown_in, "text", c.text);
    session.wait_for(c.shown_in, "visible", true);
    // The password left the field with the request, and the other places stay empty.
    EXPECT_EQ(text_of(session, QStringLiteral("auth-password")), QString());
    for (const QString& other : {QStringLiteral("auth-field-error1"), QStringLiteral("auth-field-error2"), QStringLiteral("auth-error")}) {
      if (other != c.shown_in) {
        EXPECT_EQ(text_of(session, other), QString()) << other.toStdString();
      }
    }
  }
}

TEST(SignInWindow, ASecondStartRestoresTheSavedSessionWithNothingTyped) {
  WindowSession session({.homeserver = true});
  session.homeserver().register_user("alice", "secret");
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  sign_in_as_alice(session);

  // A slow homeserver that holds every sync. The restore asks it nothing: the saved session comes
  // from the keyring and the account's own store, so the restoring screen gives way to the
  // workspace, which says that it is still connecting until the first sync answers. The credential
  // store is held over the start, as a save still running would hold it: the restore takes that
  // long, and the restoring screen shows meanwhile.
  session.homeserver().set_fault({{"delay_ms", 1500}, {"hang_sync", true}});
  std::shared_ptr<void> store_held;
  session.restart([&] { store_held = ui::port::hold_credential_store(); });
  session.wait_for(QStringLiteral("restoring-screen"), "visible", true);
  session.screenshot(QStringLiteral("restoring-session"));
  store_held.reset();
  wait_for_workspace(session, "@alice:" + session.homeserver().server_name());
  session.wait_for(QStringLiteral("connection-banner"), "visible", true);
  session.wait_for_text(QStringLiteral("Connecting — syncing rooms in the background"));
  session.homeserver().clear_faults();
  session.wait_for(QStringLiteral("connection-banner"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The window closes while the homeserver is still answering what the open room asked of it: the
// earlier window's Matrix client lives on until that answer, holding the account's lock and stores.
// The next start finds the account free, as a new program would, and restores it.
TEST(SignInWindow, AStartRightAfterAWindowClosedMidRequestRestoresTheSavedSession) {
  WindowSession session({.homeserver = true});
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Harbour");
  session.wait_for(QStringLiteral("room-") + q(room), "visible", true);
  session.homeserver().set_fault({{"delay_ms", 3000}});
  open_room(session, room, QStringLiteral("Harbour"));
  session.restart();
  session.homeserver().clear_faults();
  wait_for_workspace(session, alice.user_id);
  EXPECT_FALSE(shown(session, QStringLiteral("auth-sign-in-form")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tovren::testing
