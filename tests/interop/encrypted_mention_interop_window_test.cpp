// A mention inside an encrypted message: the homeserver sees only ciphertext and counts no
// highlight, yet the sidebar's mention badge of the room rises, counted from the decrypted event,
// and clears once the user reads the room. Bob writes from matrix-js-sdk with its Rust crypto
// (room_peer.mjs), a client nobody here wrote.
#include <QTest>

#include <gtest/gtest.h>

#include "room_peer.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"

namespace tovren::testing {
namespace encrypted_mention_interop_window_test {

using nlohmann::json;

// The homeserver's own counts of the room for the user (what it tells every client).
json server_counts(TestHomeserver& hs, const TestUser& user, const std::string& room) {
  return hs.sync(user)["rooms"]["join"][room].value("unread_notifications", json::object());
}

TEST(EncryptedMentionInteropWindow, AMentionInAnEncryptedMessageRaisesTheBadgeUntilRead) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  wait_for_device_keys(session, alice);
  const std::string device = ui::port::session_device_id(session.root()->state().session);
  const std::string sealed = hs.create_room(alice, encrypted_room("Sealed", {{"invite", json::array({bob.user_id})}}));
  hs.join_room(bob, sealed);
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}, {"invite", json::array({bob.user_id})}});
  hs.join_room(bob, lobby);
  open_room(session, lobby, QStringLiteral("Lobby"));

  RoomPeer peer(session, QStringLiteral("bob"), QStringLiteral("pw-bob"));
  peer.next(QStringLiteral("ready"));
  peer.send(sealed, QStringLiteral("alice, can you look at the draft?"), alice.user_id, device);
  const QString badge = QStringLiteral("room-badge-") + q(sealed);
  session.wait_for(badge, "text", QStringLiteral("1"));
  EXPECT_EQ(server_counts(hs, alice, sealed).value("highlight_count", -1), 0) << "the homeserver read the mention";
  session.screenshot(QStringLiteral("encrypted-mention-badge"));

  // Reading the room clears the badge, and it stays cleared once the receipt came back by sync.
  session.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(session.window()));
  open_room(session, sealed, QStringLiteral("Sealed"));
  session.wait_for_text(QStringLiteral("alice, can you look at the draft?"));
  session.wait_for(badge, "visible", false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_counts(hs, alice, sealed).value("notification_count", -1) == 0; }, 15000))
      << "no receipt reached the homeserver";
  hs.send_message(bob, lobby, "Anything else?");
  session.wait_for(QStringLiteral("room-unread-") + q(lobby), "visible", true);
  EXPECT_FALSE(session.item(badge)->isVisible());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace encrypted_mention_interop_window_test
}  // namespace tovren::testing
