// An encrypted room stays encrypted through the real window: a member's state event that claims to
// turn encryption off is shown as a warning above the composer, and what the user sends still
// reaches the homeserver sealed; so does a room whose stored state lost its encryption event. A session whose store has no key says above the composer why
// nothing can be sent into an encrypted room and how to turn encryption on; a message sent there is
// not sent (and kept, with Retry), nothing reaches the room, and after "Clear cache & restart" the
// session encrypts and the message goes out sealed.
#include <QQuickItem>
#include <QTest>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "matrix/session/store.h"
#include "mx/client/client.h"
#include "mx/store/stores.h"
#include "signed_in_window.h"
#include "ui/composer/attachment_tray.h"
#include "ui/app/root_services.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace room_encryption_window_test {

using nlohmann::json;

// The room's events from `sender` as the homeserver gives them to `reader`, by type.
std::vector<std::string> sent_types(TestHomeserver& hs, const TestUser& reader, const std::string& room, const std::string& sender) {
  std::vector<std::string> types;
  for (const json& e : room_events(hs, reader, room)) {
    if (e.value("sender", "") == sender && !e.contains("state_key")) types.push_back(e.value("type", ""));
  }
  return types;
}

bool body_on_server(TestHomeserver& hs, const TestUser& reader, const std::string& room, const std::string& body) {
  for (const json& e : room_events(hs, reader, room)) {
    if (e.contains("content") && e["content"].value("body", "") == body) return true;
  }
  return false;
}

void send_in_composer(WindowSession& session, const QString& text) {
  session.click(QStringLiteral("composer-input"));
  session.type(text);
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());
}

TEST(RoomEncryptionWindow, EncryptionTurnedOffByAMemberStaysOnAndIsShownAsAWarning) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("Sealed"));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Sealed"));
  EXPECT_EQ(text_of(session, QStringLiteral("encryption-strip-text")), QString());

  // Bob, who may send state, tries to turn encryption off for everyone.
  hs.set_state(bob, room, "m.room.encryption", "", json::object());
  session.wait_for(QStringLiteral("encryption-strip-text"), "text", QString::fromUtf8(ui::encryption_settings_rejected_notice));
  session.screenshot(QStringLiteral("room-encryption-settings-rejected"));

  send_in_composer(session, QStringLiteral("Still between us"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sent_types(hs, bob, room, alice.user_id).empty(); }, 15000));
  EXPECT_EQ(sent_types(hs, bob, room, alice.user_id), std::vector<std::string>{"m.room.encrypted"});
  EXPECT_FALSE(body_on_server(hs, bob, room, "Still between us"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Alice's store directory for the test homeserver, as the sign-in form makes it.
std::filesystem::path alice_store_dir(TestHomeserver& hs) {
  auto url = matrix::parse_url(hs.base_url());
  EXPECT_TRUE(url);
  auto dir = matrix::account_store_dir(url.value_or(QUrl()), "alice");
  EXPECT_TRUE(dir) << (dir ? std::string() : dir.error().full_text());
  return dir.value_or(std::filesystem::path());
}

TEST(RoomEncryptionWindow, ARoomWhoseStoredStateLostItsEncryptionEventStaysEncrypted) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("Vault"));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Vault"));
  EXPECT_EQ(text_of(session, QStringLiteral("encryption-strip-text")), QString());

  // Between two runs the encryption event goes from the stored state, as a homeserver that leaves
  // it out of the sync after a cache clear would have it.
  const std::filesystem::path state_file = alice_store_dir(hs) / mx::store::state_file_name;
  session.restart([&] {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(state_file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 15000);  // the closed run's stores are let go off the window's thread
    const std::string sql = "DELETE FROM state_events WHERE room_id = '" + room + "' AND type = 'm.room.encryption'";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
  });
  if (!QTest::qWaitFor([&] {
        QQuickItem* find = session.item(QStringLiteral("find-conversation"));
        return find && find->isVisible();
      }, 5000))
    reconnect_saved_account(session, alice.user_id);
  open_room(session, room, QStringLiteral("Vault"));
  session.wait_for(QStringLiteral("encryption-strip-text"), "text", QString::fromUtf8(ui::encryption_settings_rejected_notice));
  QQuickItem* box = shown_child(session.item(QString::fromStdString("room-" + room)), QStringLiteral("channel-encryption-icon"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(accessible_name(box), QStringLiteral("End-to-end encrypted"));
  send_in_composer(session, QStringLiteral("Locked away"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sent_types(hs, bob, room, alice.user_id).empty(); }, 15000));
  EXPECT_EQ(sent_types(hs, bob, room, alice.user_id), std::vector<std::string>{"m.room.encrypted"});
  EXPECT_FALSE(body_on_server(hs, bob, room, "Locked away"));
}

TEST(RoomEncryptionWindow, WithoutAStoreKeyNothingIsSentIntoAnEncryptedRoomUntilTheCacheIsCleared) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("Sealed"));
  // Alice's store from before stores had keys: it opens without one.
  const std::filesystem::path store_dir = alice_store_dir(hs);
  ASSERT_FALSE(store_dir.empty());
  std::filesystem::create_directories(store_dir);
  ASSERT_TRUE(mx::store::Stores::open(store_dir, std::nullopt));

  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Sealed"));
  session.wait_for(QStringLiteral("encryption-strip-text"), "text", QString::fromUtf8(ui::encryption_off_notice));
  session.screenshot(QStringLiteral("room-encryption-off"));

  // Sent anyway: the message stays, not sent, with the reason on Retry; nothing reaches the room.
  send_in_composer(session, QStringLiteral("Is this private?"));
  session.wait_for(QStringLiteral("send-failed"), "text", QStringLiteral("Not sent"));
  QQuickItem* retry = session.item(QStringLiteral("retry-send"));
  ASSERT_TRUE(retry);
  EXPECT_TRUE(accessible_description(retry).contains(QString::fromUtf8(mx::encryption_off_text)))
      << accessible_description(retry).toStdString();
  EXPECT_TRUE(sent_types(hs, bob, room, alice.user_id).empty());

  // The way back the notice names: the cache cleared at the next start, the store opens with a key.
  int restarts = 0;
  ui::RootServices services;
  services.restart_application = [&restarts] { ++restarts; };
  ui::install_root_services(std::move(services));
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Data & Privacy"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Data & Privacy"));
  session.click(QStringLiteral("button-Clear cache & restart"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return restarts == 1; }, 5000));
  ui::install_root_services({});
  session.restart();
  wait_for_workspace(session, alice.user_id);
  open_room(session, room, QStringLiteral("Sealed"));
  session.wait_for(QStringLiteral("encryption-strip-text"), "text", QString());
  send_in_composer(session, QStringLiteral("Now it is"));
  // Sealed, as is the earlier message should the outbox try it again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sent_types(hs, bob, room, alice.user_id).empty(); }, 15000));
  for (const std::string& type : sent_types(hs, bob, room, alice.user_id)) EXPECT_EQ(type, "m.room.encrypted");
  EXPECT_FALSE(body_on_server(hs, bob, room, "Now it is"));
  EXPECT_FALSE(body_on_server(hs, bob, room, "Is this private?"));
}

}  // namespace room_encryption_window_test
}  // namespace tovren::testing
