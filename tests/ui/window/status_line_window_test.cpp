// The window's status line against the test homeserver: a notice (what just happened, a failure
// said in plain words) goes by itself a few seconds later, and at once when another room is opened;
// after a restore the homeserver refuses, the line claims no connection and the account panel
// still names the account.
#include <QQuickItem>
#include <QTest>

#include <chrono>

#include <gtest/gtest.h>

#include "three_users.h"
#include "ui/app/status_line.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace status_line_window_test {

using Clock = std::chrono::steady_clock;

QString status_line(WindowSession& session) { return text_of(session, QStringLiteral("status-line")); }

TEST(StatusLineWindow, ANoticeInPlainWordsGoesAfterItsTimeAndAtOnceOnARoomSwitch) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(30));
  TestHomeserver& hs = session.homeserver();
  BobsTwoRooms t = alice_in_bobs_lobby_and_games(session);
  const QString connected = q("Connected as " + t.alice.user_id);
  const std::string news = hs.send_message(t.bob, t.lobby, "Lunch at noon");
  // The read receipt for it is refused with an error code whose server words mean nothing to a user.
  hs.set_fault({{"fail_count", 1000}, {"fail_status", 413}, {"fail_errcode", "M_TOO_LARGE"}, {"fail_path", "/receipt/m.read/" + news}});

  open_room(session, t.lobby, QStringLiteral("Lobby"));
  wait_for_message(session, news);
  const QString failure = QStringLiteral("Could not save read state: The server refused it as too large");
  session.wait_for(QStringLiteral("status-line"), "text", failure);
  const Clock::time_point seen = Clock::now();
  hs.clear_faults();
  // It stays a few seconds, then the line is back at rest.
  session.wait_for(QStringLiteral("status-line"), "text", connected);
  const auto shown_for = Clock::now() - seen;
  EXPECT_GE(shown_for, std::chrono::seconds(3));
  EXPECT_LE(shown_for, ui::notice_lifetime + std::chrono::seconds(5));

  // A notice of the open room ends when another room opens, long before its time.
  open_message_menu(session, wait_for_message(session, news));
  session.click(QStringLiteral("message-menu-copy-link"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message link copied"));
  const Clock::time_point copied = Clock::now();
  open_room(session, t.games, QStringLiteral("Games"));
  // (The room's own loading may say its progress meanwhile.)
  if (Clock::now() - copied < ui::notice_lifetime - std::chrono::seconds(1))
    EXPECT_NE(status_line(session), QStringLiteral("Message link copied")) << "the notice outlived the room switch";
  session.wait_for(QStringLiteral("status-line"), "text", connected);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(StatusLineWindow, AfterARefusedRestoreTheLineClaimsNoConnectionAndThePanelNamesTheAccount) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  const std::string hello = hs.send_message(alice, lobby, "hello");
  open_room(session, lobby, QStringLiteral("Lobby"));
  wait_for_message(session, hello);

  // While the program is closed the homeserver forgets the session's tokens.
  session.restart([&] { hs.expire_tokens(alice.user_id, true); });
  session.wait_for(QStringLiteral("connection-banner"), "visible", true);
  session.wait_for_text(QStringLiteral("Sign-in required"));
  session.wait_for_text(QStringLiteral("Lobby"));
  QObject* account = session.root()->user_widget();
  EXPECT_TRUE(QTest::qWaitFor([&] { return account->property("displayName").toString() == QStringLiteral("alice"); }, 15000))
      << account->property("displayName").toString().toStdString();
  // Given time to claim it: the start-up's load finishes with the rooms drawn.
  QTest::qWait(2000);
  EXPECT_FALSE(status_line(session).startsWith(QStringLiteral("Connected as"))) << status_line(session).toStdString();
  EXPECT_EQ(account->property("displayName").toString(), QStringLiteral("alice"));
  session.screenshot(QStringLiteral("status-line-refused-restore"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace status_line_window_test
}  // namespace tovren::testing
