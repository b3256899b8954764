// Switching between two saved accounts in the program's own window: "Cancel / Accounts" leaves a
// session saved on the saved-accounts list, another account signs in beside it, and a switch back
// while a slow request of the second account is still running shows only the first account's
// rooms and messages; "Forget account" then takes the account off the list. What was typed just
// before "Switch account" is written before the session goes, and is there after a quit from the
// saved-accounts list; a drafts file that cannot be written keeps the account signed in.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "window_session.h"

namespace tovren::testing {
namespace account_switch_window_test {

const QString banner = QStringLiteral("connection-banner");
const nlohmann::json failing_syncs = {{"fail_count", 1000}, {"fail_status", 502}, {"fail_path", "/sync"}};

QString room_row(const std::string& room_id) { return QStringLiteral("room-%1").arg(QString::fromStdString(room_id)); }

// Fails the syncs and ends the waiting one with a message, so the banner shows "Offline".
void go_offline(WindowSession& session, const TestUser& user, const std::string& room, nlohmann::json faults = failing_syncs) {
  session.homeserver().set_fault(faults);
  session.homeserver().send_message(user, room, "From another device");
  session.wait_for(QStringLiteral("button-Retry connection"), "visible", true);
}

std::vector<std::string> room_ids(WindowSession& session) {
  std::vector<std::string> ids;
  for (const auto& room : session.root()->state().rooms) ids.push_back(room.id);
  return ids;
}

TEST(AccountSwitchWindow, AnOutcomeOfTheAccountLeftNeverReachesTheNextOne) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));  // the slow homeserver of the switch
  TestHomeserver& hs = session.homeserver();
  TestUser alice = hs.register_user("alice", "secret");
  TestUser bob = hs.register_user("bob", "hunter2");
  const std::string alice_room = hs.create_room(alice, {{"name", "Alice's room"}});
  hs.send_message(alice, alice_room, "Hello from Alice");
  const std::string bob_room = hs.create_room(bob, {{"name", "Bob's room"}});

  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  choose_server(session);
  sign_in(session, QStringLiteral("alice"), QStringLiteral("secret"));
  session.click(room_row(alice_room));
  session.wait_for_text(QStringLiteral("Hello from Alice"));

  // Alice's session stays saved while another account signs in.
  go_offline(session, alice, alice_room);
  session.click(QStringLiteral("button-Cancel / Accounts"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  session.wait_for_text(QString::fromStdString(user_id(session, "alice")));
  hs.clear_faults();
  session.screenshot(QStringLiteral("saved-accounts-after-switch"));
  session.click(QStringLiteral("auth-sign-in"));
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  sign_in(session, QStringLiteral("bob"), QStringLiteral("hunter2"));
  session.wait_for(room_row(bob_room), "visible", true);

  // Bob opens a room while every answer is slow, and switches back to Alice before it arrives.
  const std::string bob_later = hs.create_room(bob, {{"name", "Bob's later room"}});
  hs.send_message(bob, bob_later, "Only for Bob");
  session.wait_for(room_row(bob_later), "visible", true);
  nlohmann::json slow_and_failing = failing_syncs;
  slow_and_failing["delay_ms"] = 1500;
  go_offline(session, bob, bob_room, slow_and_failing);
  session.click(room_row(bob_later));
  session.click(QStringLiteral("button-Cancel / Accounts"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  hs.set_fault({{"fail_count", 0}});  // the syncs answer again, as slowly as Bob's request
  reconnect_saved_account(session, user_id(session, "alice"));
  wait_for_workspace(session, user_id(session, "alice"));
  session.click(room_row(alice_room));
  session.wait_for_text(QStringLiteral("Hello from Alice"));
  session.wait_for(banner, "visible", false);
  hs.clear_faults();

  EXPECT_EQ(room_ids(session), std::vector<std::string>{alice_room});
  EXPECT_EQ(session.root()->state().selected_room_id, std::optional<std::string>(alice_room));
  for (const QString& bobs : {QStringLiteral("Only for Bob"), QStringLiteral("Bob's later room"), QStringLiteral("Bob's room")}) {
    session.set_wait_deadline(std::chrono::milliseconds(200));
    EXPECT_THROW(session.wait_for_text(bobs), WindowTestFailure) << bobs.toStdString();
  }
  session.set_wait_deadline(std::chrono::seconds(60));

  // Forgetting Alice leaves only Bob on the list.
  go_offline(session, alice, alice_room);
  session.click(QStringLiteral("button-Forget account"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  hs.clear_faults();
  session.wait_for_text(QString::fromStdString(user_id(session, "bob")));
  EXPECT_EQ(session.root()->layers()->property("statusText").toString(),
            QStringLiteral("Account forgotten on this computer. Choose another account or sign in."));
  session.screenshot(QStringLiteral("saved-accounts-after-forget"));
  ASSERT_EQ(session.root()->state().saved_accounts.accounts.size(), 1u);
  EXPECT_EQ(session.root()->state().saved_accounts.accounts.front().user_id, user_id(session, "bob"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// "Switch account" in the settings window, right after typing.
void switch_account_now(WindowSession& session) {
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("switch-account"));
}

TEST(AccountSwitchWindow, WhatWasTypedJustBeforeASwitchIsWrittenFirstAndAFailedWriteKeepsTheAccount) {
  namespace fs = std::filesystem;
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = hs.create_room(alice, {{"name", "Lobby"}});
  open_room(session, room, QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  ASSERT_EQ(session.root()->state().saved_accounts.accounts.size(), 1u);
  const fs::path file = session.directory() / "XDG_DATA_HOME" / "tovren" / "drafts" /
                        session.root()->state().saved_accounts.accounts.front().id / "drafts.json";

  // A folder stands where the drafts file goes: the switch stops, and the account stays signed in.
  fs::remove_all(file);
  fs::create_directories(file / "in-the-way");
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Half a thought"));
  QString unsaved;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    unsaved = text_of(session, QStringLiteral("drafts-error-text"));
    return unsaved.startsWith(QStringLiteral("Drafts could not be saved: "));
  }, 30000)) << "the save after typing did not fail";
  EXPECT_TRUE(unsaved.endsWith(QStringLiteral(". Free space or restore access, then retry."))) << unsaved.toStdString();
  switch_account_now(session);
  const QString refused = QStringLiteral("Could not save drafts before switching accounts: ");
  QString shown;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto& error = session.root()->state().timeline.drafts.error;
    shown = QString::fromStdString(error.value_or(""));
    return shown.startsWith(refused);
  }, 30000)) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral(". Retry after checking local storage."))) << shown.toStdString();
  session.wait_for(QStringLiteral("switch-account"), "enabled", true);
  EXPECT_TRUE(session.root()->state().session) << "still signed in";
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("drafts-error-text"), "text", shown);
  session.wait_for(QStringLiteral("composer-input"), "text", QStringLiteral("Half a thought"));
  session.screenshot(QStringLiteral("switch-refused-drafts-unsaved"));

  // Typed and switched at once, well within the pause after which typing is saved: the switch
  // writes it, and after a quit from the saved-accounts list it is back.
  fs::remove_all(file);
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Back in a minute"));
  switch_account_now(session);
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  EXPECT_NE(file_bytes(file).find("Back in a minute"), std::string::npos) << file_bytes(file);
  restart_into_saved_session(session, alice.user_id);
  open_room(session, room, QStringLiteral("Lobby"));
  session.wait_for(QStringLiteral("composer-input"), "text", QStringLiteral("Back in a minute"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace account_switch_window_test
}  // namespace tovren::testing
