// Joining a voice channel from the sidebar and leaving it from the user widget, with real media:
// the test homeserver, the loopback SFU and its focus service, an rtc-node peer in the channel's
// call, and a PulseAudio daemon of the test's own, all inside the media tests' network namespace.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "call_focus.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"
#include "ui/sidebar/sidebar_view.h"

namespace tovren::testing {
namespace {

constexpr const char* member_type = "org.matrix.msc3401.call.member";

// The content of the user's call membership in the room for `device_id` ({} when withdrawn).
nlohmann::json own_membership(TestHomeserver& hs, const TestUser& user, const std::string& device_id, const std::string& room) {
  const std::string key = "_" + user.user_id + "_" + device_id + "_m.call";
  HttpResult got = hs.request("GET",
                              "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/" + member_type + "/" +
                                  TestHomeserver::encode(key),
                              nullptr, user.access_token);
  return got.status == 200 ? got.body : nlohmann::json::object();
}

TEST(VoiceCallWindow, JoiningAVoiceChannelListsTheUserAndLeavingWithdrawsTheMembership) {
  TOVREN_REQUIRE_NETWORK_NAMESPACE();
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  CallFocus focus(hs);
  focus.trust_certificate_in_qt();
  focus.advertise_on(hs);
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(
      bob, {{"name", "Lounge"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}},
            // Members may join the call (its membership is a state event).
            {"power_level_content_override", {{"events", {{member_type, 0}}}}}});
  // Bob is in the lounge's call, his media from the peer.
  hs.request("PUT",
             "/_matrix/client/v3/rooms/" + TestHomeserver::encode(lounge) + "/state/" + member_type + "/" +
                 TestHomeserver::encode("_" + bob.user_id + "_PEERDEV_m.call"),
             {{"application", "m.call"}, {"call_id", ""}, {"device_id", "PEERDEV"}, {"scope", "m.room"},
              {"foci_active", {{{"type", "livekit"}, {"livekit_service_url", focus.focus_url()}}}}},
             bob.access_token);
  RtcPeer peer({focus.sfu_url(), focus.access_token(bob.user_id + ":PEERDEV", lounge), 440, false});
  ASSERT_TRUE(peer.wait_joined()) << "the peer did not join";

  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  // The window signs in as a device of its own (the registration's device is another one).
  const std::string device = ui::port::session_device_id(session.root()->state().session);
  ASSERT_FALSE(device.empty());
  ASSERT_NE(device, alice.device_id);
  ui::ChannelSidebar* sidebar = session.root()->channel_sidebar();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto& rows = sidebar->snapshot().voice_rows;
    return rows.size() == 1 && rows.front().participant_names.size() == 1 && session.root()->state().call_session_ready;
  }, 30000)) << "the lounge is listed with bob in its call";
  const QString row = QString::fromStdString(sidebar->snapshot().voice_rows.front().element_id);

  // A click on the channel joins its call: the user is listed beside bob, the peer hears a participant.
  session.click(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->call_controller().snapshot_call_state().phase == CallPhase::Connected; },
                              90000))
      << "the call did not connect: " << session.root()->state().status_text;
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->state().status_text == "Voice connected through Element Call"; }, 30000))
      << session.root()->state().status_text;
  EXPECT_TRUE(QTest::qWaitFor([&] { return sidebar->snapshot().voice_rows.front().participant_names.size() == 2; }, 30000))
      << "the user is not listed among the voice participants";
  EXPECT_TRUE(peer.wait_event("participant_connected", alice.user_id + ":" + device))
      << "the peer did not see Tovren in the call";
  EXPECT_EQ(own_membership(hs, alice, device, lounge).value("device_id", ""), device);
  session.wait_for("voice-disconnect", "visible", true);
  QQuickItem* camera = session.item("turn-on-camera");
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(camera->isEnabled()) << "the camera control works in a call";

  // Leaving from the user widget withdraws the membership on the homeserver.
  session.click("voice-disconnect");
  EXPECT_TRUE(QTest::qWaitFor([&] { return own_membership(hs, alice, device, lounge).empty(); }, 30000))
      << "the membership was not withdrawn: " << own_membership(hs, alice, device, lounge).dump();
  EXPECT_EQ(session.root()->call_controller().snapshot_call_state().phase, CallPhase::Idle);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->state().status_text == "Left Lounge"; }, 30000))
      << session.root()->state().status_text;
  EXPECT_TRUE(QTest::qWaitFor([&] { return sidebar->snapshot().voice_rows.front().participant_names.size() == 1; }, 30000))
      << "the user is still listed in the call";
}

}  // namespace
}  // namespace tovren::testing
