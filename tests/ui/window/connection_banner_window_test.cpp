// The connection banner in the program's own window next to a test homeserver: shown while the
// homeserver fails the syncs, with "Retry connection", and gone once the syncs answer again.
#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "window_session.h"

namespace tovren::testing {
namespace connection_banner_window_test {

const QString banner = QStringLiteral("connection-banner");

TEST(ConnectionBannerWindow, ShownWhileTheSyncsFailAndGoneWhenTheyAnswer) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = hs.register_user("alice", "secret");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  choose_server(session);
  sign_in(session, QStringLiteral("alice"), QStringLiteral("secret"));
  session.wait_for(banner, "visible", false);

  // Every sync fails from now on; a message ends the sync that is waiting, so the next one fails.
  hs.set_fault({{"fail_count", 1000}, {"fail_status", 502}, {"fail_path", "/sync"}});
  hs.send_message(alice, lobby, "from another device");
  session.wait_for(banner, "visible", true);
  session.wait_for_text(QStringLiteral("Offline — showing cached conversations; retrying automatically"));
  session.wait_for(QStringLiteral("button-Retry connection"), "visible", true);
  session.wait_for(QStringLiteral("button-Cancel / Accounts"), "visible", true);
  session.wait_for(QStringLiteral("button-Forget account"), "visible", true);
  session.wait_for(QStringLiteral("button-Sign in again"), "visible", false);
  session.screenshot(QStringLiteral("connection-banner"));

  // The homeserver recovers; the retry does not wait for the loop's pause.
  hs.clear_faults();
  session.click(QStringLiteral("button-Retry connection"));
  session.wait_for(banner, "visible", false);
  session.wait_for(QStringLiteral("find-conversation"), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Started again with nothing new since its stored sync position, the window counts as connected as
// soon as the homeserver answers (not after a long poll that has nothing to bring), and its status
// line says so once the rooms and the open room's messages are drawn: the load the healthy sync
// starts again over them reads nothing it names.
TEST(ConnectionBannerWindow, AfterARestartWithNothingNewTheBannerGoesAtOnceAndTheLineSaysConnected) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  const std::string hello = hs.send_message(alice, lobby, "hello");
  open_room(session, lobby, QStringLiteral("Lobby"));
  wait_for_message(session, hello);
  session.wait_for(banner, "visible", false);

  session.restart();
  wait_for_workspace(session, alice.user_id);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Lobby"));
  wait_for_message(session, hello);
  // Well inside the homeserver's 30 seconds of waiting for news.
  session.wait_for(banner, "visible", false);
  const QString connected = QString::fromStdString("Connected as " + alice.user_id);
  session.wait_for(QStringLiteral("status-line"), "text", connected);
  session.screenshot(QStringLiteral("connected-after-restart"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace connection_banner_window_test
}  // namespace tovren::testing
