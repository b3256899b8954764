// Starting a call from the room header, with real media: alice, signed in through the form, opens
// her direct chat with bob and presses the header's call button; her call connects through the
// loopback SFU and its focus service, and bob's other client, on matrix-js-sdk, rings. Inside the
// media tests' network namespace, with a PulseAudio daemon of the test's own.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "call_focus.h"
#include "call_key_peer.h"
#include "call_membership.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "signed_in_window.h"
#include "ui/app/room_rules.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"

namespace tovren::testing {
namespace start_call_window_test {

QString q(const std::string& s) { return QString::fromStdString(s); }

bool shown(WindowSession& session, const QString& name) {
  QQuickItem* item = session.item(name);
  return item && item->isVisible();
}

class StartCallWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVREN_REQUIRE_NETWORK_NAMESPACE();
    pulse = std::make_unique<test::PulseServer>();
    ASSERT_TRUE(pulse->ready()) << pulse->log();
    window = std::make_unique<WindowSession>(WindowOptions{.homeserver = true});
    TestHomeserver& hs = window->homeserver();
    focus = std::make_unique<CallFocus>(hs);
    focus->trust_certificate_in_qt();
    focus->advertise_on(hs);
    bob = hs.register_user("bob", "pw-bob");
    alice = sign_in_through_the_form(*window, "alice", "pw-alice");
    // Both members may join the chat's call (its membership is a state event).
    chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true},
                                {"power_level_content_override", {{"events", {{member_type, 0}}}}}});
    hs.invite(bob, chat, alice.user_id);
    hs.join_room(alice, chat);
    hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
               {{bob.user_id, {chat}}}, alice.access_token);
    device = ui::port::session_device_id(window->root()->state().session);
    ASSERT_FALSE(device.empty());
    // Bob's other client, on matrix-js-sdk, syncing before anyone calls.
    bobs_client = std::make_unique<CallKeyPeer>(hs.base_url(), "bob", "pw-bob", "JSDEV");
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return std::ranges::any_of(bobs_client->reports().reports(), [](const nlohmann::json& r) {
        return r.value("event", "") == "ready" || r.value("event", "") == "error";
      });
    }, 60000)) << "bob's js-sdk client did not start";
    ASSERT_FALSE(bobs_client->error()) << *bobs_client->error();
    window->click(QStringLiteral("direct-activity"));
    window->wait_for(q("room-" + chat), "visible", true);
    window->click(q("room-" + chat));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const RoomSummary* room = window->root()->state().room_by_id(chat);
      return window->root()->state().selected_room_id == chat && room && room->kind == RoomKind::Direct &&
             window->root()->state().call_session_ready;
    }, 30000)) << "the direct chat is open and calls are ready";
  }

  CallSnapshot call() const { return window->root()->call_controller().snapshot_call_state(); }
  nlohmann::json membership() { return own_membership(window->homeserver(), alice, device, chat); }

  std::unique_ptr<test::PulseServer> pulse;
  std::unique_ptr<WindowSession> window;
  std::unique_ptr<CallFocus> focus;
  std::unique_ptr<CallKeyPeer> bobs_client;
  TestUser bob, alice;
  std::string chat, device;
};

// The header's call button starts the chat's call; bob's client rings for alice's device in it.
// While the call runs the button is gone; after hanging up it is back.
TEST_F(StartCallWindow, TheHeadersCallButtonStartsTheCallAndTheOtherPersonsClientRings) {
  WindowSession& session = *window;
  session.wait_for(QStringLiteral("start-call"), "visible", true);
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("start-call"))), QStringLiteral("Start call"));
  EXPECT_FALSE(shown(session, QStringLiteral("channel-notifications"))) << "a direct chat has no bell";

  session.click(QStringLiteral("start-call"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
      << "the call did not connect: " << session.root()->state().status_text;
  EXPECT_EQ(call().call_room_id, chat);
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000))
      << "no membership after starting the call: " << membership().dump();
  session.wait_for(QStringLiteral("call-hangup"), "visible", true);
  session.wait_for(QStringLiteral("start-call"), "visible", false);

  std::optional<nlohmann::json> ring;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (ring = bobs_client->ring_from(alice.user_id, chat)).has_value(); }, 60000))
      << "bob's client never rang" << (bobs_client->error() ? ": " + *bobs_client->error() : std::string());
  EXPECT_EQ(ring->value("event", ""), "ring") << ring->dump();
  EXPECT_EQ(ring->value("device_id", ""), device) << ring->dump();
  EXPECT_GT(ring->value("lifetime", 0), 0) << ring->dump();
  session.screenshot(QStringLiteral("start-call-connected"));

  session.click(QStringLiteral("call-hangup"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the membership was not withdrawn: " << membership().dump();
  session.wait_for(QStringLiteral("start-call"), "visible", true);
  EXPECT_EQ(call().phase, CallPhase::Idle);
  EXPECT_FALSE(bobs_client->error()) << *bobs_client->error();
}

}  // namespace start_call_window_test
}  // namespace tovren::testing
