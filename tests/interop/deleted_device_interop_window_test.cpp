// The window's device deleted from another session of the account: "Sign in again" signs in as a
// new device at once, the password sent once (a deleted device's id comes back with new keys, which
// other clients refuse), and bob, on matrix-js-sdk with its Rust crypto (room_peer.mjs), a client
// nobody here wrote, shares his room keys with it: his message sent after the new sign-in reads in
// the encrypted room.
#include <QTest>

#include <gtest/gtest.h>

#include "room_peer.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"

namespace tovren::testing {
namespace deleted_device_interop_window_test {

using nlohmann::json;

std::string window_device(WindowSession& session) { return ui::port::session_device_id(session.root()->state().session); }

// The homeserver holds the keys of the window's current device.
void wait_for_window_keys(WindowSession& session, const TestUser& user, const std::string& device) {
  const bool uploaded = QTest::qWaitFor([&] {
    auto query = session.homeserver().request("POST", "/_matrix/client/v3/keys/query",
                                              {{"device_keys", {{user.user_id, json::array()}}}}, user.access_token);
    return query.status == 200 && query.body["device_keys"][user.user_id].contains(device);
  }, 30000);
  if (!uploaded) throw WindowTestFailure("the window's device never uploaded its keys");
}

TEST(DeletedDeviceInteropWindow, ADeviceDeletedElsewhereSignsInAgainAsANewDeviceThatPeersShareRoomKeysWith) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string deleted = window_device(session);
  wait_for_window_keys(session, alice, deleted);
  const std::string room = hs.create_room(alice, encrypted_room("Sealed", {{"invite", json::array({bob.user_id})}}));
  hs.join_room(bob, room);
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  open_room(session, room, QStringLiteral("Sealed"));
  RoomPeer peer(session, QStringLiteral("bob"), QStringLiteral("pw-bob"));
  peer.next(QStringLiteral("ready"));
  peer.send(room, QStringLiteral("Before the device was deleted"), alice.user_id, deleted);
  session.wait_for_text(QStringLiteral("Before the device was deleted"));

  // Another session of the account deletes the window's device (with the account password).
  TestUser phone = hs.login("alice", "pw-alice");
  const std::string device_path = "/_matrix/client/v3/devices/" + TestHomeserver::encode(deleted);
  HttpResult asked = hs.request("DELETE", device_path, json::object(), phone.access_token);
  ASSERT_EQ(asked.status, 401) << asked.raw;
  json auth = {{"type", "m.login.password"}, {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}}, {"password", "pw-alice"},
               {"session", asked.body.value("session", "")}};
  ASSERT_EQ(hs.request("DELETE", device_path, {{"auth", auth}}, phone.access_token).status, 200);
  // A message ends the window's waiting sync; the next one is refused.
  hs.send_message(phone, lobby, "From the phone");
  session.wait_for(QStringLiteral("button-Sign in again"), "visible", true);
  session.click(QStringLiteral("button-Sign in again"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  reconnect_saved_account(session, alice.user_id);
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  const int logins = hs.password_logins();
  enter(session, QStringLiteral("auth-password"), QStringLiteral("pw-alice"));
  session.click(QStringLiteral("auth-submit"));
  wait_for_workspace(session, alice.user_id);
  EXPECT_EQ(hs.password_logins() - logins, 1) << "the password was sent more than once";

  const std::string renewed = window_device(session);
  EXPECT_NE(renewed, deleted) << "the deleted device came back under its id";
  wait_for_window_keys(session, alice, renewed);
  HttpResult devices = hs.request("GET", "/_matrix/client/v3/devices", nullptr, phone.access_token);
  ASSERT_EQ(devices.status, 200) << devices.raw;
  for (const json& d : devices.body["devices"]) EXPECT_NE(d.value("device_id", ""), deleted) << devices.raw;

  open_room(session, room, QStringLiteral("Sealed"));
  peer.send(room, QStringLiteral("After signing in again"), alice.user_id, renewed);
  session.wait_for_text(QStringLiteral("After signing in again"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace deleted_device_interop_window_test
}  // namespace tovren::testing
