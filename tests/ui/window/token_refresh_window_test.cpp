// Short-lived access tokens in the real window, next to the test homeserver: every refresh rewrites
// the saved credential entry, so a restart after several refreshes opens the session without a
// password on the same device; a message, a pasted picture and the sync that meet an expired token
// go through after one refresh, and a refresh whose save fails is reported; and a refresh the
// homeserver refuses asks to sign in again, which signs the same device in again with its crypto
// store and its history.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "accounts/saved_sessions.h"
#include "matrix/session/session_handle.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/accounts.h"
#include "ui/test_seams.h"

namespace tovren::testing {
namespace token_refresh_window_test {

namespace fs = std::filesystem;
using nlohmann::json;

// The session the credential store holds for the window's only account.
MatrixSession saved_session(WindowSession& session) {
  const std::string account = session.root()->state().saved_accounts.accounts.at(0).id;
  auto read = QCoro::waitFor(read_session_credential(account));
  if (!read || !*read) throw WindowTestFailure("no saved session for the account");
  auto decoded = decode_saved_session(**read);
  if (!decoded) throw WindowTestFailure("the saved session does not decode: " + decoded.error().text);
  return decoded->session;
}

// Waits until the saved entry holds a refresh token other than `before`, and returns it.
MatrixSession wait_for_new_saved_tokens(WindowSession& session, const MatrixSession& before) {
  MatrixSession now = before;
  if (!QTest::qWaitFor([&] {
        now = saved_session(session);
        return now.refresh_token != before.refresh_token;
      }, 30000))
    throw WindowTestFailure("the saved session kept its tokens after the refresh");
  return now;
}

// The files of the window's folders whose name contains `part`.
std::vector<fs::path> files_named(WindowSession& session, const std::string& part) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(session.directory()))
    if (entry.path().filename().string().find(part) != std::string::npos) out.push_back(entry.path());
  return out;
}

void send_from_composer(WindowSession& session, const QString& text) {
  session.click(QStringLiteral("composer-input"));
  session.type(text);
  session.key(Qt::Key_Return);
  session.wait_for_text(text);
}

// How many events of that type and body the room holds, as Bob's sync reads it.
int count_events(TestHomeserver& hs, const TestUser& reader, const std::string& room, const std::string& msgtype,
                 const std::string& body) {
  int n = 0;
  for (const json& e : room_events(hs, reader, room)) {
    const json content = e.value("content", json::object());
    if (content.value("msgtype", "") == msgtype && content.value("body", "") == body) ++n;
  }
  return n;
}

TEST(TokenRefreshWindow, RefreshedTokensAreSavedAndARestartReopensTheSameDeviceWithoutAPassword) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  hs.set_config({{"access_token_lifetime_ms", 3000}});
  TwoUserRoom shared = alice_joins_bobs_room(session, "Lobby");
  open_room(session, shared.room, QStringLiteral("Lobby"));
  MatrixSession saved = saved_session(session);
  ASSERT_TRUE(saved.refresh_token) << "the window's session holds a refresh token";
  const std::string device = saved.device_id;

  // Three times the token runs out; Bob's message ends the waiting sync, the next one refreshes,
  // and the saved entry follows each refresh at once.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    hs.expire_tokens(shared.alice.user_id);
    const std::string text = "news " + std::to_string(round);
    hs.send_message(shared.bob, shared.room, text);
    session.wait_for_text(q(text));
    MatrixSession next = wait_for_new_saved_tokens(session, saved);
    EXPECT_EQ(next.device_id, device);
    EXPECT_NE(next.access_token, saved.access_token);
    saved = next;
  }
  session.wait_for(QStringLiteral("connection-banner"), "visible", false);

  // Started again: the saved session opens by itself, on the same device, and works.
  session.restart();
  wait_for_workspace(session, shared.alice.user_id);
  EXPECT_EQ(saved_session(session).device_id, device);
  open_room(session, shared.room, QStringLiteral("Lobby"));
  send_from_composer(session, QStringLiteral("after the restart"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_events(hs, shared.bob, shared.room, "m.text", "after the restart") == 1; }, 30000));
  session.wait_for(QStringLiteral("connection-banner"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(TokenRefreshWindow, AMessageAPastedPictureAndTheSyncGoThroughAfterOneRefresh) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TwoUserRoom shared = alice_joins_bobs_room(session, "Lobby");
  open_room(session, shared.room, QStringLiteral("Lobby"));
  const MatrixSession first = saved_session(session);

  // The send meets the expired token: one refresh, and the message is sent once.
  hs.expire_tokens(shared.alice.user_id);
  send_from_composer(session, QStringLiteral("through the refresh"));
  const MatrixSession second = wait_for_new_saved_tokens(session, first);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_events(hs, shared.bob, shared.room, "m.text", "through the refresh") == 1; }, 30000));
  EXPECT_FALSE(shown(session, QStringLiteral("send-failed")));

  // The pasted picture meets it too.
  hs.expire_tokens(shared.alice.user_id);
  auto* picture = new QMimeData;
  picture->setData(QStringLiteral("image/png"), QByteArray::fromStdString(solid_png(QColor("#d53a7b"), 40, 30)));
  QGuiApplication::clipboard()->setMimeData(picture);
  session.click(QStringLiteral("composer-input"));
  session.key(Qt::Key_V, Qt::ControlModifier);
  session.wait_for(QStringLiteral("pending-attachment-preview-0"), "visible", true);
  session.key(Qt::Key_Return);
  const MatrixSession third = wait_for_new_saved_tokens(session, second);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_events(hs, shared.bob, shared.room, "m.image", "pasted-image.png") == 1; }, 30000));
  EXPECT_FALSE(session.root()->state().status_text.find("M_UNKNOWN_TOKEN") != std::string::npos)
      << session.root()->state().status_text;

  // And the sync: Bob's message ends the waiting sync, the next one meets the expired token.
  hs.expire_tokens(shared.alice.user_id);
  hs.send_message(shared.bob, shared.room, "from Bob after the expiry");
  session.wait_for_text(QStringLiteral("from Bob after the expiry"));
  const MatrixSession fourth = wait_for_new_saved_tokens(session, third);
  session.wait_for(QStringLiteral("connection-banner"), "visible", false);

  // A refresh whose save fails (the account list cannot be read: a folder stands in its place) is
  // reported, not dropped.
  const std::vector<fs::path> lists = files_named(session, "accounts.json");
  ASSERT_EQ(lists.size(), 1u);
  const fs::path list = lists.front();
  const fs::path kept = list.string() + ".kept";
  fs::rename(list, kept);
  fs::create_directory(list);
  hs.expire_tokens(shared.alice.user_id);
  hs.send_message(shared.bob, shared.room, "while the list cannot be read");
  session.wait_for_text(QStringLiteral("Session could not be saved securely"));
  fs::remove(list);
  fs::rename(kept, list);
  EXPECT_EQ(saved_session(session).refresh_token, fourth.refresh_token) << "nothing is written when the list fails";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(TokenRefreshWindow, ARefusedRefreshAsksToSignInAgainOnTheSameDeviceWithItsKeysAndHistory) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string sealed = hs.create_room(alice, encrypted_room("Sealed"));
  open_room(session, sealed, QStringLiteral("Sealed"));
  send_from_composer(session, QStringLiteral("written before the refusal"));
  const MatrixSession before = saved_session(session);

  // The homeserver forgets the window's refresh token; Bob's invitation ends the waiting sync, and
  // the next one can no longer refresh.
  hs.expire_tokens(alice.user_id, true);
  hs.invite(bob, hs.create_room(bob, {{"name", "Elsewhere"}}), alice.user_id);
  session.wait_for(QStringLiteral("connection-banner"), "visible", true);
  session.wait_for_text(QStringLiteral("Sign-in required"));
  session.wait_for(QStringLiteral("button-Sign in again"), "visible", true);

  // Signing in again names the account and the device it brings back.
  session.click(QStringLiteral("button-Sign in again"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  reconnect_saved_account(session, alice.user_id);
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  session.wait_for_text(q("Enter your password to sign in again as " + alice.user_id + " on this device (" + before.device_id + ")."));
  session.screenshot(QStringLiteral("sign-in-again-same-device"));
  enter(session, QStringLiteral("auth-password"), QStringLiteral("pw-alice"));
  session.click(QStringLiteral("auth-submit"));
  wait_for_workspace(session, alice.user_id);

  // The same device, with its crypto store in place and its history readable.
  const MatrixSession after = saved_session(session);
  EXPECT_EQ(after.device_id, before.device_id);
  EXPECT_NE(after.access_token, before.access_token);
  EXPECT_EQ(hs.request("GET", "/_matrix/client/v3/account/whoami", nullptr, after.access_token).body.value("device_id", ""),
            before.device_id);
  EXPECT_TRUE(files_named(session, "earlier-device").empty()) << "the crypto store was set aside";
  open_room(session, sealed, QStringLiteral("Sealed"));
  session.wait_for_text(QStringLiteral("written before the refusal"));
  send_from_composer(session, QStringLiteral("written after signing in again"));
  session.wait_for(QStringLiteral("connection-banner"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The store directories of the window's accounts.
std::vector<fs::path> store_dirs(WindowSession& session) {
  std::vector<fs::path> out;
  for (const fs::path& stores : files_named(session, "stores")) {
    if (!fs::is_directory(stores)) continue;
    for (const auto& entry : fs::directory_iterator(stores))
      if (entry.is_directory()) out.push_back(entry.path());
  }
  return out;
}

// "Sign in again" with the user name typed the other way (the plain name where the full Matrix ID
// stood, or the reverse) is still the same account: the same device, its crypto store and history,
// one store directory, and the password sent once.
TEST(TokenRefreshWindow, SigningInAgainWithTheNameSpelledAnotherWayKeepsTheDeviceAndItsHistory) {
  struct Spelling {
    bool full_id_first;  // the first sign-in types the full Matrix ID, the second the plain name
  };
  for (const Spelling spelling : {Spelling{false}, Spelling{true}}) {
    SCOPED_TRACE(spelling.full_id_first ? "full Matrix ID, then the plain name" : "plain name, then the full Matrix ID");
    WindowSession session({.homeserver = true});
    session.set_wait_deadline(std::chrono::seconds(60));
    TestHomeserver& hs = session.homeserver();
    TestUser bob = hs.register_user("bob", "pw-bob");
    TestUser alice = hs.register_user("alice", "pw-alice");
    const QString plain = QStringLiteral("alice");
    const QString full = q(alice.user_id);
    const QString first = spelling.full_id_first ? full : plain;
    const QString second = spelling.full_id_first ? plain : full;
    session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
    choose_server(session);
    enter(session, QStringLiteral("auth-username"), first);
    enter(session, QStringLiteral("auth-password"), QStringLiteral("pw-alice"));
    session.click(QStringLiteral("auth-submit"));
    wait_for_workspace(session, alice.user_id);
    const std::string sealed = hs.create_room(alice, encrypted_room("Sealed"));
    open_room(session, sealed, QStringLiteral("Sealed"));
    send_from_composer(session, QStringLiteral("written before the refusal"));
    const MatrixSession before = saved_session(session);
    ASSERT_EQ(store_dirs(session).size(), 1u);

    hs.expire_tokens(alice.user_id, true);
    hs.invite(bob, hs.create_room(bob, {{"name", "Elsewhere"}}), alice.user_id);
    session.wait_for(QStringLiteral("button-Sign in again"), "visible", true);
    session.click(QStringLiteral("button-Sign in again"));
    session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
    reconnect_saved_account(session, alice.user_id);
    session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
    session.wait_for_text(q("Enter your password to sign in again as " + alice.user_id + " on this device (" + before.device_id + ")."));
    session.wait_for(QStringLiteral("auth-username"), "text", first);

    // The other spelling typed over the saved one.
    enter(session, QStringLiteral("auth-username"), second);
    const int logins = hs.password_logins();
    enter(session, QStringLiteral("auth-password"), QStringLiteral("pw-alice"));
    session.click(QStringLiteral("auth-submit"));
    wait_for_workspace(session, alice.user_id);

    const MatrixSession after = saved_session(session);
    EXPECT_EQ(after.device_id, before.device_id);
    EXPECT_EQ(hs.password_logins() - logins, 1) << "the password was sent more than once";
    EXPECT_EQ(hs.request("GET", "/_matrix/client/v3/account/whoami", nullptr, after.access_token).body.value("device_id", ""),
              before.device_id);
    EXPECT_TRUE(files_named(session, "earlier-device").empty()) << "the crypto store was set aside";
    EXPECT_EQ(store_dirs(session).size(), 1u) << "a second store was made for the other spelling";
    ASSERT_EQ(session.root()->state().saved_accounts.accounts.size(), 1u);
    open_room(session, sealed, QStringLiteral("Sealed"));
    session.wait_for_text(QStringLiteral("written before the refusal"));
    send_from_composer(session, QStringLiteral("written after signing in again"));
    session.wait_for(QStringLiteral("connection-banner"), "visible", false);
    EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
  }
}

// Between "Sign in again" and the password the program is quit: the next start still names the
// device, and signing in brings that same device back with its keys and history; once signed in,
// the account no longer keeps it.
TEST(TokenRefreshWindow, AQuitBetweenSignInAgainAndThePasswordKeepsTheDevice) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string sealed = hs.create_room(alice, encrypted_room("Sealed"));
  open_room(session, sealed, QStringLiteral("Sealed"));
  send_from_composer(session, QStringLiteral("written before the quit"));
  const MatrixSession before = saved_session(session);

  hs.expire_tokens(alice.user_id, true);
  hs.invite(bob, hs.create_room(bob, {{"name", "Elsewhere"}}), alice.user_id);
  session.wait_for(QStringLiteral("button-Sign in again"), "visible", true);
  session.click(QStringLiteral("button-Sign in again"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);

  // Quit before the password, and started again.
  session.restart();
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  reconnect_saved_account(session, alice.user_id);
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  session.wait_for_text(q("Enter your password to sign in again as " + alice.user_id + " on this device (" + before.device_id + ")."));
  enter(session, QStringLiteral("auth-password"), QStringLiteral("pw-alice"));
  session.click(QStringLiteral("auth-submit"));
  wait_for_workspace(session, alice.user_id);

  const MatrixSession after = saved_session(session);
  EXPECT_EQ(after.device_id, before.device_id);
  EXPECT_EQ(hs.request("GET", "/_matrix/client/v3/account/whoami", nullptr, after.access_token).body.value("device_id", ""),
            before.device_id);
  open_room(session, sealed, QStringLiteral("Sealed"));
  session.wait_for_text(QStringLiteral("written before the quit"));
  for (const auto& account : session.root()->state().saved_accounts.accounts)
    EXPECT_FALSE(account.sign_in_again_device) << "the sign-in ended, the kept device with it";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

std::string env_of(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The refresh token the window's client holds now (not the saved one).
std::optional<std::string> client_refresh_token(WindowSession& session) {
  const auto& handle = session.root()->state().session;
  if (!handle) return std::nullopt;
  auto held = handle->client.get()->session();
  return held ? held->refresh_token : std::nullopt;
}

// Run only by the test below, in a program of its own: the saved session opens, the credential store
// is held (so that the save of a refresh cannot land), the token runs out, and once the refresh's
// answer is in the client the program waits a moment (a request sent with the new tokens would go
// out then) and is killed.
TEST(TokenRefreshKillWindow, DISABLED_ProgramKilledBetweenARefreshAndItsSave) {
  const fs::path dir = env_of("TOVREN_KILL_DIR");
  ASSERT_FALSE(dir.empty());
  WindowSession session({.directory = dir});
  wait_for_workspace(session, env_of("TOVREN_KILL_USER"));
  open_room(session, env_of("TOVREN_KILL_ROOM"), QStringLiteral("Lobby"));
  const MatrixSession before = saved_session(session);
  std::shared_ptr<void> store_held = ui::port::hold_credential_store();
  std::ofstream(dir / "ready-for-expiry") << "1";
  ASSERT_TRUE(QTest::qWaitFor([&] { return client_refresh_token(session) != before.refresh_token; }, 30000))
      << "no refresh came";
  // The user writes meanwhile: the message waits with everything else.
  enter(session, QStringLiteral("composer-input"), QStringLiteral("written after the refresh"));
  session.key(Qt::Key_Return);
  QTest::qWait(1500);
  WindowSession::kill_program();
}

// Killed after the homeserver answered a refresh and before its tokens were saved, the program
// opens the session again at its next start, on the same device, without a password: the new tokens
// were never used, so the homeserver still takes the saved refresh token.
TEST(TokenRefreshKillWindow, AProgramKilledBetweenARefreshAndItsSaveOpensTheSessionAgain) {
  TestHomeserver hs;
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const fs::path dir = scratch.path().toStdString();
  TwoUserRoom shared;
  std::string device;
  {
    WindowSession first({.homeserver = true, .directory = dir, .shared_homeserver = &hs});
    shared = alice_joins_bobs_room(first, "Lobby");
    open_room(first, shared.room, QStringLiteral("Lobby"));
    device = saved_session(first).device_id;
  }

  bool expired = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!expired && fs::exists(dir / "ready-for-expiry")) {
      expired = true;
      hs.expire_tokens(shared.alice.user_id);
      hs.send_message(shared.bob, shared.room, "ends the waiting sync");
    }
  });
  watcher.start(50);
  const bool killed = run_killed_program("TokenRefreshKillWindow.DISABLED_ProgramKilledBetweenARefreshAndItsSave",
                                         {{"TOVREN_KILL_DIR", dir.string()},
                                          {"TOVREN_KILL_USER", shared.alice.user_id},
                                          {"TOVREN_KILL_ROOM", shared.room}});
  watcher.stop();
  ASSERT_TRUE(expired) << "the program never came to the expiry";
  ASSERT_TRUE(killed) << "the program was not killed where it should have been";
  EXPECT_EQ(count_events(hs, shared.bob, shared.room, "m.text", "written after the refresh"), 0)
      << "a request went out with the unsaved tokens";

  WindowSession after({.homeserver = true, .directory = dir, .shared_homeserver = &hs});
  after.set_wait_deadline(std::chrono::seconds(60));
  wait_for_workspace(after, shared.alice.user_id);
  EXPECT_FALSE(shown(after, QStringLiteral("button-Sign in again")));
  EXPECT_EQ(saved_session(after).device_id, device);
  open_room(after, shared.room, QStringLiteral("Lobby"));
  after.wait_for_text(QStringLiteral("ends the waiting sync"));
  send_from_composer(after, QStringLiteral("after the kill"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_events(hs, shared.bob, shared.room, "m.text", "after the kill") == 1; }, 30000));
  after.wait_for(QStringLiteral("connection-banner"), "visible", false);
}

}  // namespace token_refresh_window_test
}  // namespace tovren::testing
