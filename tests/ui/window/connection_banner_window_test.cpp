// The connection banner in the program's own window next to a test homeserver: shown while the
// homeserver fails the syncs, with "Retry connection", and gone once the syncs answer again.
#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "window_session.h"

namespace tovren::testing {
namespace {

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

}  // namespace
}  // namespace tovren::testing
