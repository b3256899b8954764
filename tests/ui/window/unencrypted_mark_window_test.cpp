// In an encrypted room, a message another client sent without encryption carries the "Not
// encrypted" mark on its row; a message the same sender encrypted, which the window decrypts with
// the room key sent to its own device, carries none.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "platform_matrix_crypto/homeserver_support.h"
#include "signed_in_window.h"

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

}  // namespace unencrypted_mark_window_test
}  // namespace tovren::testing
