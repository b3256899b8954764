// The Devices page's security section through the real window, next to the test homeserver: the
// account's cross-signing is set up with the account password the homeserver asks for (a wrong one
// is refused and the field is emptied each time); recovery is enabled with a passphrase and its key
// offered once for copying; a reset replaces backup and key behind its confirmation; both backups
// hold every room key of the conversation from before they existed; then a fresh program with its
// own folders (a new device of the account) unlocks the backup with the new key, reads the
// encrypted messages sent before it existed, and is verified by the recovered keys. Verification
// set up after recovery puts its keys into the same storage, so a new device is verified by them too.
// This device is marked verified only while the account's cross-signing vouches for it.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "platform_matrix_crypto/homeserver_support.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"

namespace tovren::testing {
namespace security_window_test {

using nlohmann::json;

void open_devices(WindowSession& session) {
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Devices"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Devices"));
  // The first status load has been applied once the backup card names the backup's state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(session, QStringLiteral("backup-status")) != QStringLiteral("Checking…"); }, 20000));
}

// The control scrolled into the page's view first, as its scroll bar would.
void reveal_item(WindowSession& session, QQuickItem* target, const QString& name) {
  scroll_into_view(session, QStringLiteral("settings-content"), target, name);
}

// Found anew each frame: a control just shown is laid out a frame later, and until then the
// one found by its name may be a hidden copy in another card.
void reveal(WindowSession& session, const QString& name) { scroll_into_view(session, QStringLiteral("settings-content"), name); }

// A control of a device card, scrolled into view first.
void press_within(WindowSession& session, const QString& card, const QString& name) {
  reveal_item(session, session.item_within(card, name), name);
  session.click(name, card);
}

void press(WindowSession& session, const QString& name) {
  reveal(session, name);
  session.click(name);
}

void type_into(WindowSession& session, const QString& name, const QString& text) {
  reveal(session, name);
  enter(session, name, text);
}

const QString kPassphrase = QStringLiteral("correct horse battery staple");

// The room's keys that backup `version` of the user holds on the homeserver.
std::size_t keys_in_backup(TestHomeserver& hs, const TestUser& user, const std::string& version, const std::string& room) {
  HttpResult keys = hs.request("GET", "/_matrix/client/v3/room_keys/keys/" + TestHomeserver::encode(room) + "?version=" + version,
                               nullptr, user.access_token);
  return keys.status == 200 ? keys.body.value("sessions", json::object()).size() : 0;
}

TEST(SecurityWindow, SetsUpVerificationAndRecoveryThenAFreshDeviceUnlocksTheOldMessages) {
  TestHomeserver hs;
  // Like homeservers that ask for the password before any cross-signing upload.
  ASSERT_EQ(hs.request("POST", "/_tovren_test/config", {{"cross_signing_upload_requires_password", true}}).status, 200);
  TestUser bob = hs.register_user("bob", "pw-bob");
  std::string room;
  QString new_key;
  const QString first_words = QStringLiteral("Meet at the north gate");
  const QString second_words = QStringLiteral("Bring the blue folder");
  // Bob's, in a room key of his before hers and in another after it: three room keys in all.
  const QString bob_first = QStringLiteral("The gate code is 4711");
  const QString bob_second = QStringLiteral("The folder is on my desk");
  {
    WindowSession session({.homeserver = true, .shared_homeserver = &hs});
    TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
    room = hs.create_room(alice, encrypted_room("Sealed", {{"invite", json::array({bob.user_id})}}));
    hs.join_room(bob, room);
    open_room(session, room, QStringLiteral("Sealed"));
    wait_for_device_keys(session, alice);
    mx_test::TempDir bob_dir;
    auto bob_device = crypto_hs::open_device(hs.base_url(), bob, bob_dir.path(), mx::store::random_store_key());
    crypto_hs::sync(*bob_device);
    ASSERT_FALSE(crypto_hs::send_text(*bob_device, room, bob_first.toStdString()).empty());
    session.wait_for_text(bob_first);
    for (const QString& words : {first_words, second_words}) {
      session.click(QStringLiteral("composer-input"));
      session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);
      session.type(words);
      session.key(Qt::Key_Return);
      session.wait_for_text(words);
    }
    bob_device->machine().invalidate_group_session(room);
    ASSERT_FALSE(crypto_hs::send_text(*bob_device, room, bob_second.toStdString()).empty());
    session.wait_for_text(bob_second);
    // All four went out sealed.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      int sealed = 0;
      for (const json& e : room_events(hs, bob, room)) sealed += e.value("type", "") == "m.room.encrypted";
      return sealed == 4;
    }, 20000));

    open_devices(session);
    session.wait_for(QStringLiteral("verification-description"), "text",
                     QStringLiteral("Set up verification to establish trust between your devices."));
    session.wait_for(QStringLiteral("backup-status"), "text", QStringLiteral("Not enabled"));
    EXPECT_FALSE(session.item(QStringLiteral("upload-room-keys"))->isEnabled());
    session.wait_for(QStringLiteral("connect-key-backup"), "text", QStringLiteral("Enable recovery"));

    // The homeserver asks for the password; a wrong one is refused, the right one sets it up.
    press(session, QStringLiteral("setup-device-verification"));
    session.wait_for(QStringLiteral("verification-notice"), "text",
                     QStringLiteral("Your homeserver needs your account password to set up verification."));
    session.wait_for(QStringLiteral("setup-device-verification"), "text", QStringLiteral("Continue setup"));
    EXPECT_EQ(session.item(QStringLiteral("verification-setup-password"))->property("echoMode").toInt(), 2);  // masked
    press(session, QStringLiteral("setup-device-verification"));
    session.wait_for(QStringLiteral("verification-notice"), "text", QStringLiteral("Enter your account password to continue"));
    type_into(session, QStringLiteral("verification-setup-password"), QStringLiteral("not-her-password"));
    press(session, QStringLiteral("setup-device-verification"));
    session.wait_for(QStringLiteral("verification-notice"), "text",
                     QStringLiteral("Your homeserver rejected the password. Check it and try again."));
    session.wait_for(QStringLiteral("verification-setup-password"), "text", QString());
    type_into(session, QStringLiteral("verification-setup-password"), QStringLiteral("pw-alice"));
    press(session, QStringLiteral("setup-device-verification"));
    session.wait_for(QStringLiteral("verification-notice"), "text",
                     QStringLiteral("Verification is set up. You can now verify your other devices below."));
    session.wait_for(QStringLiteral("verification-setup-password"), "visible", false);
    EXPECT_EQ(hs.request("POST", "/_matrix/client/v3/keys/query", {{"device_keys", {{alice.user_id, json::array()}}}},
                         alice.access_token)
                  .body["master_keys"]
                  .contains(alice.user_id),
              true);

    // Recovery with a passphrase: refused empty; the field is emptied once the set-up has it.
    press(session, QStringLiteral("connect-key-backup"));
    session.wait_for(QStringLiteral("backup-notice"), "text", QStringLiteral("Enter a recovery passphrase first"));
    EXPECT_EQ(session.item(QStringLiteral("recovery-key"))->property("echoMode").toInt(), 2);
    type_into(session, QStringLiteral("recovery-key"), kPassphrase);
    press(session, QStringLiteral("connect-key-backup"));
    session.wait_for(QStringLiteral("recovery-key"), "text", QString());
    session.wait_for(QStringLiteral("backup-status"), "text", QStringLiteral("Connected"));
    session.wait_for(QStringLiteral("new-recovery-key-card"), "visible", true);
    const QString first_key = text_of(session, QStringLiteral("new-recovery-key"));
    EXPECT_EQ(text_of(session, QStringLiteral("backup-notice")), QStringLiteral("Recovery enabled. Save this recovery key: ") + first_key);
    EXPECT_FALSE(session.item(QStringLiteral("reset-recovery"))->isEnabled());  // until the key is saved
    press(session, QStringLiteral("copy-new-recovery-key"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == first_key; }, 5000));
    QGuiApplication::clipboard()->clear();
    press(session, QStringLiteral("saved-new-recovery-key"));
    session.wait_for(QStringLiteral("new-recovery-key-card"), "visible", false);
    EXPECT_FALSE(session.root()->state().settings_window.security.new_recovery_key.has_value());
    HttpResult backup = hs.request("GET", "/_matrix/client/v3/room_keys/version", nullptr, alice.access_token);
    ASSERT_EQ(backup.status, 200) << backup.raw;
    const std::string first_version = backup.body.value("version", "");
    // The backup holds the conversation's room keys from before it existed, not only later ones.
    EXPECT_EQ(keys_in_backup(hs, alice, first_version, room), 3u);
    reveal(session, QStringLiteral("device-verification-card"));
    session.screenshot(QStringLiteral("settings-security"));

    // Reset: asked first; cancelling changes nothing, confirming makes a new backup and key.
    press(session, QStringLiteral("reset-recovery"));
    session.wait_for(QStringLiteral("reset-recovery-dialog"), "visible", true);
    session.click(QStringLiteral("reset-recovery-cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("reset-recovery-dialog")); }, 5000));
    press(session, QStringLiteral("reset-recovery"));
    session.wait_for(QStringLiteral("reset-recovery-dialog"), "visible", true);
    session.click(QStringLiteral("reset-recovery-confirm"));
    session.wait_for(QStringLiteral("backup-notice"), "text",
                     QStringLiteral("Recovery reset. This device's message keys have been uploaded. On your other device, "
                                    "enter the new recovery key and choose Reconnect backup."));
    session.wait_for(QStringLiteral("new-recovery-key-card"), "visible", true);
    new_key = text_of(session, QStringLiteral("new-recovery-key"));
    EXPECT_FALSE(new_key.isEmpty());
    EXPECT_NE(new_key, first_key);
    const std::string new_version =
        hs.request("GET", "/_matrix/client/v3/room_keys/version", nullptr, alice.access_token).body.value("version", "");
    EXPECT_NE(new_version, first_version);
    EXPECT_EQ(keys_in_backup(hs, alice, new_version, room), 3u);
    reveal(session, QStringLiteral("new-recovery-key-card"));
    session.screenshot(QStringLiteral("settings-recovery-key"));
    press(session, QStringLiteral("saved-new-recovery-key"));
    session.wait_for(QStringLiteral("new-recovery-key-card"), "visible", false);

    press(session, QStringLiteral("upload-room-keys"));
    session.wait_for(QStringLiteral("backup-notice"), "text", QStringLiteral("All local keys have been uploaded to your backup"));
    session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("All local keys have been uploaded to your backup"));
    EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
  }

  // A new device of the account, in folders of its own: the messages stay sealed until the backup
  // is unlocked with the new key (the first passphrase no longer opens it).
  WindowSession fresh({.homeserver = true, .shared_homeserver = &hs});
  choose_server(fresh);
  sign_in(fresh, QStringLiteral("alice"), QStringLiteral("pw-alice"));
  open_room(fresh, room, QStringLiteral("Sealed"));
  fresh.wait_for(QStringLiteral("decryption-notice"), "visible", true);
  open_devices(fresh);
  const QString fresh_mark =
      QStringLiteral("device-") + q(ui::port::session_device_id(fresh.root()->state().session)) + QStringLiteral("-verification");
  fresh.wait_for(QStringLiteral("verification-description"), "text",
                 QStringLiteral("Verify with another device below, or recover your keys to verify this device."));
  fresh.wait_for(fresh_mark, "text", QStringLiteral("Not verified"));
  fresh.wait_for(QStringLiteral("backup-status"), "text", QStringLiteral("Disconnected"));
  fresh.wait_for(QStringLiteral("connect-key-backup"), "text", QStringLiteral("Reconnect backup"));
  type_into(fresh, QStringLiteral("recovery-key"), kPassphrase);
  press(fresh, QStringLiteral("connect-key-backup"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return text_of(fresh, QStringLiteral("backup-notice")).startsWith(QStringLiteral("Could not reconnect backup: ")); }, 20000))
      << text_of(fresh, QStringLiteral("backup-notice")).toStdString();
  fresh.wait_for(QStringLiteral("connect-key-backup"), "enabled", true);
  type_into(fresh, QStringLiteral("recovery-key"), QStringLiteral("  ") + new_key + QStringLiteral(" "));
  press(fresh, QStringLiteral("connect-key-backup"));
  fresh.wait_for(QStringLiteral("backup-notice"), "text", QStringLiteral("Backup connected. All local keys have been uploaded."));
  fresh.wait_for(QStringLiteral("recovery-key"), "text", QString());
  fresh.wait_for(QStringLiteral("backup-status"), "text", QStringLiteral("Connected"));
  // The recovered keys vouch for this device: it signed itself with the account's self-signing key.
  fresh.wait_for(QStringLiteral("verification-description"), "text",
                 QStringLiteral("This device is verified and can share encryption keys with your other verified devices."));
  fresh.wait_for(fresh_mark, "text", QStringLiteral("Verified"));
  fresh.click(QStringLiteral("close-settings"));
  for (const QString& words : {bob_first, first_words, second_words, bob_second}) fresh.wait_for_text(words);
  EXPECT_TRUE(fresh.warnings().isEmpty()) << fresh.warnings().join(QLatin1Char('\n')).toStdString();
}

// Recovery set up before verification: setting up verification puts the account's cross-signing keys
// into the same secret storage, so a new device (a fresh program, a second sign-in of the account)
// that enters the recovery key is verified by them.
TEST(SecurityWindow, VerificationSetUpAfterRecoveryVerifiesADeviceThatRecovers) {
  TestHomeserver hs;
  QString recovery_key;
  {
    WindowSession session({.homeserver = true, .shared_homeserver = &hs});
    TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
    wait_for_device_keys(session, alice);
    open_devices(session);
    session.wait_for(QStringLiteral("backup-status"), "text", QStringLiteral("Not enabled"));
    type_into(session, QStringLiteral("recovery-key"), kPassphrase);
    press(session, QStringLiteral("connect-key-backup"));
    session.wait_for(QStringLiteral("new-recovery-key-card"), "visible", true);
    recovery_key = text_of(session, QStringLiteral("new-recovery-key"));
    press(session, QStringLiteral("saved-new-recovery-key"));
    session.wait_for(QStringLiteral("new-recovery-key-card"), "visible", false);

    press(session, QStringLiteral("setup-device-verification"));
    session.wait_for(QStringLiteral("verification-notice"), "text",
                     QStringLiteral("Verification is set up. You can now verify your other devices below."));
    // Secret storage holds the three keys, encrypted with the recovery's key.
    const std::string default_key = hs.request("GET", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) +
                                                          "/account_data/m.secret_storage.default_key",
                                               nullptr, alice.access_token)
                                        .body.value("key", "");
    ASSERT_FALSE(default_key.empty());
    for (const char* name : {"m.cross_signing.master", "m.cross_signing.self_signing", "m.cross_signing.user_signing"}) {
      HttpResult secret = hs.request("GET", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/" + name,
                                     nullptr, alice.access_token);
      ASSERT_EQ(secret.status, 200) << name << ": " << secret.raw;
      EXPECT_TRUE(secret.body["encrypted"].contains(default_key)) << secret.raw;
    }
    EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
  }

  WindowSession fresh({.homeserver = true, .shared_homeserver = &hs});
  choose_server(fresh);
  sign_in(fresh, QStringLiteral("alice"), QStringLiteral("pw-alice"));
  open_devices(fresh);
  const QString mark =
      QStringLiteral("device-") + q(ui::port::session_device_id(fresh.root()->state().session)) + QStringLiteral("-verification");
  fresh.wait_for(QStringLiteral("verification-description"), "text",
                 QStringLiteral("Verify with another device below, or recover your keys to verify this device."));
  fresh.wait_for(mark, "text", QStringLiteral("Not verified"));
  type_into(fresh, QStringLiteral("recovery-key"), recovery_key);
  press(fresh, QStringLiteral("connect-key-backup"));
  fresh.wait_for(QStringLiteral("backup-notice"), "text", QStringLiteral("Backup connected. All local keys have been uploaded."));
  fresh.wait_for(QStringLiteral("verification-description"), "text",
                 QStringLiteral("This device is verified and can share encryption keys with your other verified devices."));
  fresh.wait_for(mark, "text", QStringLiteral("Verified"));
  reveal(fresh, QStringLiteral("device-verification-card"));
  fresh.screenshot(QStringLiteral("settings-recovered-after-late-verification"));
  EXPECT_TRUE(fresh.warnings().isEmpty()) << fresh.warnings().join(QLatin1Char('\n')).toStdString();
}

// What the page says of this device: not verified until the account's cross-signing vouches for it,
// verified once set up here, and not verified again on a new sign-in nobody has cross-signed.
TEST(SecurityWindow, ThisDeviceIsVerifiedOnlyOnceTheAccountsCrossSigningSignsIt) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const auto this_device = [&] { return q(ui::port::session_device_id(session.root()->state().session)); };
  const QString first = this_device();
  ASSERT_FALSE(first.isEmpty());
  const auto mark_of = [](const QString& device) { return QStringLiteral("device-") + device + QStringLiteral("-verification"); };
  const QString set_up_text = QStringLiteral("Set up verification to establish trust between your devices.");
  const QString verify_text = QStringLiteral("Verify with another device below, or recover your keys to verify this device.");

  // A new account has no cross-signing: nothing vouches for this device, and the set-up is offered.
  open_devices(session);
  session.wait_for(QStringLiteral("verification-description"), "text", set_up_text);
  session.wait_for(mark_of(first), "text", QStringLiteral("Not verified"));
  EXPECT_FALSE(shown(session, QStringLiteral("verification-verified")));
  session.wait_for(QStringLiteral("setup-device-verification"), "text", QStringLiteral("Set up verification"));
  EXPECT_TRUE(shown(session, QStringLiteral("setup-device-verification")));

  press(session, QStringLiteral("setup-device-verification"));
  session.wait_for(QStringLiteral("verification-notice"), "text",
                   QStringLiteral("Verification is set up. You can now verify your other devices below."));
  session.wait_for(QStringLiteral("verification-description"), "text",
                   QStringLiteral("This device is verified and can share encryption keys with your other verified devices."));
  session.wait_for(mark_of(first), "text", QStringLiteral("Verified"));
  session.wait_for(QStringLiteral("verification-verified"), "visible", true);
  session.wait_for(QStringLiteral("setup-device-verification"), "visible", false);
  // The registration's device is the account's other one, which nobody has verified.
  session.wait_for(mark_of(q(alice.device_id)), "text", QStringLiteral("Not verified"));
  // Other clients see this device signed by the account's self-signing key.
  const json keys = hs.request("POST", "/_matrix/client/v3/keys/query", {{"device_keys", {{alice.user_id, json::array()}}}},
                               alice.access_token)
                        .body;
  const json& self_signing_keys = keys["self_signing_keys"][alice.user_id]["keys"];
  ASSERT_EQ(self_signing_keys.size(), 1u) << keys.dump();
  const std::string self_signing = self_signing_keys.begin().key();
  EXPECT_TRUE(keys["device_keys"][alice.user_id][first.toStdString()]["signatures"][alice.user_id].contains(self_signing))
      << keys.dump();
  reveal(session, QStringLiteral("device-verification-card"));
  session.screenshot(QStringLiteral("settings-this-device-verified"));

  // Signed out and in again: a new device of the account, which the account's keys do not vouch for yet.
  press_within(session, QStringLiteral("device-") + first, QStringLiteral("button-Sign out"));
  session.wait_for(QStringLiteral("auth-sign-in"), "visible", true);
  session.click(QStringLiteral("auth-sign-in"));
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  choose_server(session);
  sign_in(session, QStringLiteral("alice"), QStringLiteral("pw-alice"));
  const QString second = this_device();
  ASSERT_FALSE(second.isEmpty());
  ASSERT_NE(second, first);
  open_devices(session);
  session.wait_for(QStringLiteral("verification-description"), "text", verify_text);
  session.wait_for(mark_of(second), "text", QStringLiteral("Not verified"));
  EXPECT_FALSE(shown(session, QStringLiteral("verification-verified")));
  // The set-up is still offered, and says how this device gets verified instead.
  press(session, QStringLiteral("setup-device-verification"));
  session.wait_for(QStringLiteral("verification-notice"), "text",
                   QStringLiteral("Verification is already set up for your account. Choose Verify beside another device below "
                                  "and accept there, or enter your recovery key to verify this device."));
  session.wait_for(QStringLiteral("verification-description"), "text", verify_text);
  session.wait_for(mark_of(second), "text", QStringLiteral("Not verified"));
  reveal(session, QStringLiteral("device-verification-card"));
  session.screenshot(QStringLiteral("settings-this-device-not-verified"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SecurityWindow, RenamesAnotherDeviceAndSignsItOutWithTheAccountPassword) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  // Two more devices: every other device's card holds its own (hidden) name field, and the one
  // renamed is the card lowest on the page, so a field of a card above it is there to be mistaken.
  std::map<std::string, std::string> names;
  for (const char* name : {"Phone", "Tablet"}) {
    HttpResult login = hs.request("POST", "/_matrix/client/v3/login",
                                  {{"type", "m.login.password"}, {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                                   {"password", "pw-alice"}, {"initial_device_display_name", name}});
    ASSERT_EQ(login.status, 200) << login.raw;
    names[login.body["device_id"].get<std::string>()] = name;
  }
  open_devices(session);
  for (const auto& [id, name] : names)
    session.wait_for(QStringLiteral("device-") + q(id) + QStringLiteral("-name"), "text", q(name));
  session.wait_for(QStringLiteral("device-") + q(alice.device_id) + QStringLiteral("-name"), "visible", true);
  session.screenshot(QStringLiteral("settings-devices-security"));
  const auto scene_top = [&](const std::string& id) {
    QQuickItem* card = session.item(QStringLiteral("device-") + q(id));
    return card ? card->mapToScene(QPointF(0, 0)).y() : -1.0;
  };
  const auto lowest = std::max_element(names.begin(), names.end(),
                                       [&](const auto& a, const auto& b) { return scene_top(a.first) < scene_top(b.first); });
  const std::string phone_id = lowest->first;
  const QString old_name = q(lowest->second);
  const QString phone = QStringLiteral("device-") + q(phone_id);

  // Rename: the field starts from the name; a blank one is refused, the new one reaches the server.
  press_within(session, phone, QStringLiteral("button-Rename"));
  session.wait_for(QStringLiteral("device-name-input"), "text", old_name);
  // The field the user sees takes the keys, not a hidden one of a card above.
  QQuickItem* field = session.item_within(phone, QStringLiteral("device-name-input"));
  ASSERT_TRUE(field);
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 5000)) << "the shown name field never takes the focus";
  type_into(session, QStringLiteral("device-name-input"), QStringLiteral("   "));
  press_within(session, phone, QStringLiteral("button-Save name"));
  session.wait_for(QStringLiteral("device-action-notice"), "text", QStringLiteral("Enter a device name first."));
  type_into(session, QStringLiteral("device-name-input"), QStringLiteral("Old phone"));
  press_within(session, phone, QStringLiteral("button-Save name"));
  session.wait_for(phone + QStringLiteral("-name"), "text", QStringLiteral("Old phone"));
  session.wait_for(QStringLiteral("device-action-notice"), "text", QStringLiteral("Device renamed to Old phone"));
  EXPECT_EQ(hs.request("GET", "/_matrix/client/v3/devices/" + phone_id, nullptr, alice.access_token).body.value("display_name", ""),
            "Old phone");

  // Sign out: the homeserver wants the password; a wrong one is refused and the field emptied.
  press_within(session, phone, QStringLiteral("button-Sign out"));
  session.wait_for(QStringLiteral("device-action-notice"), "text", QStringLiteral("Enter your account password to sign out this device."));
  session.wait_for(QStringLiteral("device-sign-out-password"), "visible", true);
  EXPECT_EQ(session.item(QStringLiteral("device-sign-out-password"))->property("echoMode").toInt(), 2);
  type_into(session, QStringLiteral("device-sign-out-password"), QStringLiteral("nope"));
  press_within(session, phone, QStringLiteral("button-Confirm sign out"));
  session.wait_for(QStringLiteral("device-action-notice"), "text",
                   QStringLiteral("Your homeserver rejected the password. Check it and try again."));
  session.wait_for(QStringLiteral("device-sign-out-password"), "text", QString());
  type_into(session, QStringLiteral("device-sign-out-password"), QStringLiteral("pw-alice"));
  press_within(session, phone, QStringLiteral("button-Confirm sign out"));
  session.wait_for(QStringLiteral("device-action-notice"), "text", QStringLiteral("Device signed out"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, phone + QStringLiteral("-name")); }, 10000));
  EXPECT_EQ(hs.request("GET", "/_matrix/client/v3/devices/" + phone_id, nullptr, alice.access_token).status, 404);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Another device of the account signs out, and the backup is deleted, from elsewhere while the
// Devices page shows: the sync that tells of the changed device list has the page read both again,
// so neither the gone device nor the gone backup is shown as it was.
TEST(SecurityWindow, ADeviceAndBackupRemovedElsewhereLeaveTheOpenDevicesPage) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  TestUser phone = hs.login("alice", "pw-alice", "PHONE");
  wait_for_device_keys(session, alice);
  open_devices(session);
  // The phone signed in before the page read the list, or the sync's news of it reads it again.
  session.wait_for(QStringLiteral("device-PHONE"), "visible", true);
  type_into(session, QStringLiteral("recovery-key"), kPassphrase);
  press(session, QStringLiteral("connect-key-backup"));
  session.wait_for(QStringLiteral("new-recovery-key-card"), "visible", true);
  // A screen reader started now reads the new key out, to be written down.
  QAccessible::setActive(true);
  EXPECT_TRUE(in_accessible_tree(session.item(QStringLiteral("new-recovery-key"))));
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("new-recovery-key"))), text_of(session, QStringLiteral("new-recovery-key")));
  press(session, QStringLiteral("saved-new-recovery-key"));
  session.wait_for(QStringLiteral("backup-status"), "text", QStringLiteral("Connected"));

  const std::string version =
      hs.request("GET", "/_matrix/client/v3/room_keys/version", nullptr, alice.access_token).body.value("version", "");
  ASSERT_FALSE(version.empty());
  HttpResult deleted = hs.request("DELETE", "/_matrix/client/v3/room_keys/version/" + version, nullptr, phone.access_token);
  ASSERT_EQ(deleted.status, 200) << deleted.raw;
  HttpResult out = hs.request("POST", "/_matrix/client/v3/logout", json::object(), phone.access_token);
  ASSERT_EQ(out.status, 200) << out.raw;

  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("device-PHONE")) == nullptr; }, 20000))
      << "the device signed out elsewhere is still listed";
  session.wait_for(QStringLiteral("backup-status"), "text", QStringLiteral("Not enabled"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace security_window_test
}  // namespace tovren::testing
