// What a row of an encrypted room tells of how it was sent. A message another client sent without
// encryption carries the "Not encrypted" mark; one the same sender encrypted, which the window
// decrypts with the room key sent to its own device, carries none. Bob writes from three devices:
// one his cross-signing vouches for (no mark), one he never signed ("Encrypted by a device not
// verified by its owner") and one whose keys were published nowhere, claiming to be his
// ("Encrypted by an unknown device", until its keys appear). An edit sent in the clear does not replace his encrypted message; his
// encrypted edit does. When the identity the window verified for him changes, his rows and his
// profile say so until the user acknowledges it there.
#include <QQuickItem>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/session_handle.h"
#include "platform_matrix_crypto/homeserver_support.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace unencrypted_mark_window_test {

using nlohmann::json;

TEST(UnencryptedMarkWindow, APlaintextMessageInAnEncryptedRoomIsMarkedAndEncryptedOnesAreNot) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  std::string room = hs.create_room(bob, encrypted_room("Secret"));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Secret"));
  wait_for_device_keys(session, alice);

  mx_test::TempDir bob_dir;
  auto bob_device = crypto_hs::open_device(hs.base_url(), bob, bob_dir.path(), mx::store::random_store_key());
  crypto_hs::sync(*bob_device);
  const std::string plaintext = hs.send_message(bob, room, "Sent in the clear.");
  const std::string encrypted = crypto_hs::send_text(*bob_device, room, "Sent sealed.");
  ASSERT_FALSE(encrypted.empty());

  QQuickItem* plaintext_row = wait_for_message(session, plaintext);
  QQuickItem* encrypted_row = wait_for_message(session, encrypted);
  // The encrypted one shows its decrypted body: the window read it with the room key.
  session.wait_for(QStringLiteral("message-") + QString::fromStdString(encrypted), "body", QStringLiteral("Sent sealed."));
  session.wait_for_text(QStringLiteral("Sent in the clear."));

  QQuickItem* mark = shown_child(plaintext_row, QStringLiteral("message-unencrypted"));
  ASSERT_NE(mark, nullptr) << "the plaintext message has no shown mark";
  EXPECT_EQ(mark->property("text").toString(), QStringLiteral("Not encrypted"));
  EXPECT_EQ(shown_child(encrypted_row, QStringLiteral("message-unencrypted")), nullptr);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}



QString q(const std::string& s) { return QString::fromStdString(s); }

QQuickItem* row_of(WindowSession& session, const std::string& event_id) { return session.item(QStringLiteral("message-") + q(event_id)); }

// The shown mark of that name on the event's row, or null.
QQuickItem* mark_on(WindowSession& session, const std::string& event_id, const char* mark) {
  QQuickItem* row = row_of(session, event_id);
  return row ? shown_child(row, QString::fromLatin1(mark)) : nullptr;
}

// Waits until the event's row shows the mark with that text (an empty text: shows none).
void wait_for_mark(WindowSession& session, const std::string& event_id, const char* mark, const QString& text) {
  const bool shown = QTest::qWaitFor([&] {
    QQuickItem* m = mark_on(session, event_id, mark);
    return text.isEmpty() ? m == nullptr : m && m->property("text").toString() == text;
  }, 30000);
  if (!shown) {
    QQuickItem* m = mark_on(session, event_id, mark);
    throw WindowTestFailure("the row of " + event_id + " shows " + (m ? m->property("text").toString().toStdString() : "no mark") +
                            " as " + mark + ", not " + (text.isEmpty() ? "none" : text.toStdString()));
  }
}

// A device that claims to be the user's but whose keys the homeserver does not get: its uploads are
// answered here, and the device keys they carried kept in `held_keys`.
std::unique_ptr<crypto_hs::Device> open_unpublished_device(const std::string& base_url, const TestUser& user,
                                                            const std::filesystem::path& dir, std::shared_ptr<json> held_keys) {
  auto d = std::make_unique<crypto_hs::Device>();
  d->user = user;
  d->dir = dir;
  d->key = mx::store::random_store_key();
  std::filesystem::create_directories(dir);
  auto stores = mx::store::Stores::open(dir, d->key);
  if (!stores) throw WindowTestFailure(stores.error().text());
  d->stores = *stores;
  d->client = std::make_unique<mx::Client>(
      mx::Client::Options{QUrl(q(base_url)), d->stores, nullptr, "forger", 3});
  d->client->restore_session(mx::Session{user.user_id, user.device_id, user.access_token, std::nullopt});
  auto machine = mx::crypto::OlmMachine::open(user.user_id, user.device_id, dir / mx::store::crypto_file_name,
                                              mx::crypto::Bytes(d->key.begin(), d->key.end()));
  if (!machine) throw WindowTestFailure(machine.error().text());
  auto plain_send = mx::crypto::MachineSeams::send_with(*d->client);
  auto send = [plain_send, held_keys](mx::crypto::OutgoingRequest r) -> QCoro::Task<mx::Result<std::string>> {
    if (r.kind == mx::crypto::RequestKind::KeysUpload && r.body.contains("device_keys")) *held_keys = r.body["device_keys"];
    if (r.kind == mx::crypto::RequestKind::KeysUpload)
      return []() -> QCoro::Task<mx::Result<std::string>> {
        co_return json{{"one_time_key_counts", {{"signed_curve25519", 50}}}}.dump();
      }();
    return plain_send(std::move(r));
  };
  d->seams = std::make_unique<mx::crypto::MachineSeams>(std::shared_ptr<mx::crypto::OlmMachine>(std::move(*machine)), send,
                                                        mx::crypto::MachineSeams::members_from(*d->client));
  d->seams->install(*d->client);
  auto sent = mx_test::run(d->seams->send_outgoing_requests());
  if (!sent) throw WindowTestFailure(sent.error().text());
  return d;
}

// Runs `work` on the window's encryption, on its session's runtime, and waits for it.
void on_window_machine(WindowSession& session,
                       std::function<QCoro::Task<mx::Result<void>>(matrix::SessionCrypto&)> work) {
  auto handle = session.root()->state().session;
  auto client = handle->client.get();
  auto body = [client, work]() -> QCoro::Task<Status> {
    auto crypto = client->crypto();
    if (!crypto) co_return fail("the window's session has no encryption");
    auto done = co_await work(*crypto);
    if (!done) co_return fail(done.error().text());
    co_return Status{};
  };
  auto task = matrix::run_matrix_task(*handle->runtime, "test task failed", std::move(body));
  Status done = QCoro::waitFor(std::move(task));
  if (!done) throw WindowTestFailure(done.error().full_text());
}

// The window's account sets up cross-signing and signs the person's master key with it.
QCoro::Task<mx::Result<void>> verify_user(matrix::SessionCrypto& crypto, std::string user_id) {
  auto own = crypto.seams().with_machine([](mx::crypto::OlmMachine& m) { return m.bootstrap_cross_signing(std::nullopt); });
  if (!own) co_return std::unexpected(own.error());
  auto sent = co_await crypto.seams().send(std::move(*own));
  if (!sent) co_return std::unexpected(sent.error());
  auto signature = crypto.seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.verify_user(user_id); });
  if (!signature) co_return std::unexpected(signature.error());
  std::vector<mx::crypto::OutgoingRequest> requests;
  requests.push_back(std::move(*signature));
  co_return co_await crypto.seams().send(std::move(requests));
}

bool window_knows(WindowSession& session, const std::function<bool(mx::crypto::OlmMachine&)>& what) {
  auto crypto = session.root()->state().session->client.get()->crypto();
  return crypto && crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { return what(m); });
}

void bootstrap(crypto_hs::Device& device, const std::optional<json>& auth = std::nullopt) {
  auto requests = device.machine().bootstrap_cross_signing(auth);
  if (!requests) throw WindowTestFailure(requests.error().text());
  crypto_hs::send(device, std::move(*requests));
}

std::string send_sealed(crypto_hs::Device& device, const std::string& room, const std::string& body) {
  crypto_hs::sync(device);
  const std::string id = crypto_hs::send_text(device, room, body);
  if (id.empty()) throw WindowTestFailure("could not send " + body);
  return id;
}

json edit_content(const std::string& target, const std::string& body) {
  return {{"msgtype", "m.text"},
          {"body", "* " + body},
          {"m.new_content", {{"msgtype", "m.text"}, {"body", body}}},
          {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", target}}}};
}

struct BobsRoom {
  TestUser bob;
  TestUser alice;
  std::string room;
  mx_test::TempDir bob_dir;
  std::unique_ptr<crypto_hs::Device> bob_device;
};

// Bob's encrypted room, his first device cross-signed by him before alice (in the window) meets him.
void bobs_room(WindowSession& session, BobsRoom& r) {
  TestHomeserver& hs = session.homeserver();
  r.bob = hs.register_user("bob", "pw-bob");
  r.bob_device = crypto_hs::open_device(hs.base_url(), r.bob, r.bob_dir.path(), mx::store::random_store_key());
  bootstrap(*r.bob_device);
  r.room = hs.create_room(r.bob, encrypted_room("Secret"));
  r.alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(r.bob, r.room, r.alice.user_id);
  hs.join_room(r.alice, r.room);
  open_room(session, r.room, QStringLiteral("Secret"));
  wait_for_device_keys(session, r.alice);
}

TEST(UnencryptedMarkWindow, RowsSayWhichDevicesTheirSenderDoesNotVouchFor) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  BobsRoom r;
  bobs_room(session, r);
  mx_test::TempDir unsigned_dir, forged_dir;
  auto unsigned_device = crypto_hs::open_device(hs.base_url(), hs.login("bob", "pw-bob", "BOBLAPTOP"), unsigned_dir.path(),
                                                mx::store::random_store_key());
  const TestUser forged_login = hs.login("bob", "pw-bob", "FORGED");
  auto held_keys = std::make_shared<json>();
  auto forger = open_unpublished_device(hs.base_url(), forged_login, forged_dir.path(), held_keys);

  const std::string vouched = send_sealed(*r.bob_device, r.room, "From the signed device.");
  const std::string not_vouched = send_sealed(*unsigned_device, r.room, "From the laptop.");
  const std::string forged = send_sealed(*forger, r.room, "Wire the money.");
  for (const auto& [id, body] : {std::pair{vouched, "From the signed device."}, std::pair{not_vouched, "From the laptop."},
                                 std::pair{forged, "Wire the money."}}) {
    wait_for_message(session, id);
    session.wait_for(QStringLiteral("message-") + q(id), "body", QString::fromLatin1(body));
  }
  // Bob's devices were unknown when the first of them decrypted: the rows are read again once
  // his keys arrive, and each then says what its device is.
  wait_for_mark(session, not_vouched, "message-sender-device", QStringLiteral("Encrypted by a device not verified by its owner"));
  wait_for_mark(session, forged, "message-sender-device", QStringLiteral("Encrypted by an unknown device"));
  wait_for_mark(session, vouched, "message-sender-device", {});
  QQuickItem* mark = mark_on(session, forged, "message-sender-device");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(accessible_name(mark), QStringLiteral("Encrypted by an unknown device"));
  EXPECT_FALSE(accessible_description(mark).isEmpty());
  EXPECT_EQ(mark_on(session, forged, "message-unencrypted"), nullptr);
  session.screenshot(QStringLiteral("sender-device-marks"));

  // The device publishes its keys after all: once the window has them, the row is checked again and
  // names a device of bob's that he has not verified.
  ASSERT_TRUE(held_keys->is_object());
  auto published = hs.request("POST", "/_matrix/client/v3/keys/upload", {{"device_keys", *held_keys}}, forged_login.access_token);
  ASSERT_EQ(published.status, 200) << published.raw;
  wait_for_mark(session, forged, "message-sender-device", QStringLiteral("Encrypted by a device not verified by its owner"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(UnencryptedMarkWindow, AnEditSentInTheClearLeavesAnEncryptedMessageAsItWas) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  BobsRoom r;
  bobs_room(session, r);
  const std::string first = send_sealed(*r.bob_device, r.room, "Meet at noon.");
  const std::string second = send_sealed(*r.bob_device, r.room, "Bring the papers.");
  session.wait_for(QStringLiteral("message-") + q(first), "body", QStringLiteral("Meet at noon."));
  session.wait_for(QStringLiteral("message-") + q(second), "body", QStringLiteral("Bring the papers."));

  // The homeserver (or anyone it lets speak as bob) edits the first in the clear; bob edits the
  // second encrypted, after it, so the window has taken the plaintext edit by the time it shows his.
  const std::string plaintext_edit = hs.send_event(r.bob, r.room, "m.room.message", edit_content(first, "Wire the money."));
  ASSERT_FALSE(plaintext_edit.empty());
  auto sealed_edit = mx_test::run(r.bob_device->client->send_event(r.room, "m.room.message",
                                                                   edit_content(second, "Bring the papers and a pen."), "edit-1"));
  ASSERT_TRUE(sealed_edit) << sealed_edit.error().text();
  session.wait_for(QStringLiteral("message-") + q(second), "body", QStringLiteral("Bring the papers and a pen."));
  session.wait_for(QStringLiteral("message-") + q(second), "edited", true);
  EXPECT_EQ(row_of(session, first)->property("body").toString(), QStringLiteral("Meet at noon."));
  EXPECT_FALSE(row_of(session, first)->property("edited").toBool());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(UnencryptedMarkWindow, AChangedIdentityIsShownOnRowsAndProfileUntilAcknowledged) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  BobsRoom r;
  bobs_room(session, r);
  const std::string message = send_sealed(*r.bob_device, r.room, "It is me.");
  session.wait_for(QStringLiteral("message-") + q(message), "body", QStringLiteral("It is me."));
  // Alice verifies bob: her window signs his master key with the user-signing key it makes.
  const std::string bob_id = r.bob.user_id;
  if (!QTest::qWaitFor([&] { return window_knows(session, [&](auto& m) { return m.user_identity(bob_id).has_value(); }); }, 30000))
    throw WindowTestFailure("the window never read bob's identity");
  on_window_machine(session, [bob_id](matrix::SessionCrypto& crypto) { return verify_user(crypto, bob_id); });
  ASSERT_TRUE(window_knows(session, [&](auto& m) { return m.is_user_verified(bob_id); }));
  wait_for_mark(session, message, "message-identity-changed", {});

  // Bob's identity is replaced from a new device (his password allows it).
  mx_test::TempDir new_dir;
  auto new_device = crypto_hs::open_device(hs.base_url(), hs.login("bob", "pw-bob", "BOBNEW"), new_dir.path(),
                                           mx::store::random_store_key());
  bootstrap(*new_device, json{{"type", "m.login.password"},
                              {"identifier", {{"type", "m.id.user"}, {"user", bob_id}}},
                              {"password", "pw-bob"}});
  wait_for_mark(session, message, "message-identity-changed", QStringLiteral("Identity changed"));
  QQuickItem* mark = mark_on(session, message, "message-identity-changed");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(accessible_name(mark), QStringLiteral("Identity changed"));
  EXPECT_FALSE(accessible_description(mark).isEmpty());

  session.click(QStringLiteral("message-sender"), QStringLiteral("message-") + q(message));
  session.wait_for(QStringLiteral("profile-user-id"), "text", q(bob_id));
  session.wait_for(QStringLiteral("profile-identity-change"), "visible", true);
  EXPECT_TRUE(session.item(QStringLiteral("profile-identity-changed"))->property("text").toString().contains(QStringLiteral("identity has changed")));
  session.screenshot(QStringLiteral("profile-identity-changed"));
  session.click(QStringLiteral("profile-acknowledge-identity"));
  session.wait_for(QStringLiteral("profile-identity-change"), "visible", false);
  wait_for_mark(session, message, "message-identity-changed", {});
  EXPECT_FALSE(window_knows(session, [&](auto& m) { return m.identity_changed(bob_id); }));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace unencrypted_mark_window_test
}  // namespace tovren::testing
