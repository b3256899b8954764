// Joining a voice channel from the sidebar and leaving it from the user widget, with real media:
// the test homeserver, the loopback SFU and its focus service, an rtc-node peer in the channel's
// call, and a PulseAudio daemon of the test's own, all inside the media tests' network namespace.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "call_focus.h"
#include "call_membership.h"
#include "generated_camera.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "signed_in_window.h"
#include "tone_source.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"
#include "ui/sidebar/sidebar_view.h"
#include "video/camera.h"

namespace tovren::testing {
namespace {

// The lounge's call with bob in it (his media from the peer), and alice signed in through the form
// as a device of the window's own, with the lounge listed in the sidebar.
class VoiceCallWindow : public ::testing::Test {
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
    lounge = hs.create_room(
        bob, {{"name", "Lounge"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}},
              // Members may join the call (its membership is a state event).
              {"power_level_content_override", {{"events", {{member_type, 0}}}}}});
    hs.request("PUT",
               "/_matrix/client/v3/rooms/" + TestHomeserver::encode(lounge) + "/state/" + member_type + "/" +
                   TestHomeserver::encode("_" + bob.user_id + "_PEERDEV_m.call"),
               {{"application", "m.call"}, {"call_id", ""}, {"device_id", "PEERDEV"}, {"scope", "m.room"},
                {"foci_active", {{{"type", "livekit"}, {"livekit_service_url", focus->focus_url()}}}}},
               bob.access_token);
    peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus->sfu_url(), focus->access_token(bob.user_id + ":PEERDEV", lounge), 440, false});
    ASSERT_TRUE(peer->wait_joined()) << "the peer did not join";

    alice = sign_in_through_the_form(*window, "alice", "pw-alice");
    hs.join_room(alice, lounge);
    // The window signs in as a device of its own (the registration's device is another one).
    device = ui::port::session_device_id(window->root()->state().session);
    ASSERT_FALSE(device.empty());
    ASSERT_NE(device, alice.device_id);
    sidebar = window->root()->channel_sidebar();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const auto& rows = sidebar->snapshot().voice_rows;
      return rows.size() == 1 && rows.front().participant_names.size() == 1 && window->root()->state().call_session_ready;
    }, 30000)) << "the lounge is listed with bob in its call";
    row = QString::fromStdString(sidebar->snapshot().voice_rows.front().element_id);
  }

  CallSnapshot call() const { return window->root()->call_controller().snapshot_call_state(); }
  nlohmann::json membership() { return own_membership(window->homeserver(), alice, device, lounge); }

  std::unique_ptr<test::PulseServer> pulse;
  std::unique_ptr<WindowSession> window;
  std::unique_ptr<CallFocus> focus;
  std::unique_ptr<RtcPeer> peer;
  TestUser bob, alice;
  std::string lounge, device;
  ui::ChannelSidebar* sidebar = nullptr;
  QString row;
};

TEST_F(VoiceCallWindow, JoiningAVoiceChannelListsTheUserAndLeavingWithdrawsTheMembership) {
  WindowSession& session = *window;
  TestHomeserver& hs = session.homeserver();
  RtcPeer& peer = *this->peer;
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

// The call bar under the lounge's stage: mute and deafen there show in the user widget at once,
// its camera turns the camera on and off and its share opens the share picker as the user widget's
// do, leaving brings the join button back, and it joins.
TEST_F(VoiceCallWindow, TheCallBarMutesDeafensLeavesAndJoinsAgain) {
  WindowSession& session = *window;
  video::GeneratedCameraOptions small;
  small.width = 640;
  small.height = 360;
  small.format = video::CameraSourceFormat::Yuyv;
  video::install_camera_layer(video::generated_camera_layer(small));
  struct Uninstall {
    ~Uninstall() { video::install_camera_layer(nullptr); }
  } uninstall;
  session.click(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
      << "the call did not connect: " << session.root()->state().status_text;
  session.wait_for("call-mute", "visible", true);
  EXPECT_FALSE(session.item("call-join")->isVisible()) << "the join button shows in the call";
  for (const char* id : {"call-camera", "call-screenshare"}) {
    QQuickItem* control = session.item(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(control->isVisible()) << id;
    EXPECT_TRUE(control->isEnabled()) << id << " works in a call";
    EXPECT_EQ(control->property("tooltip").toString(), control->property("label").toString()) << id;
  }

  // The bar's camera: on, both camera controls say so and the own tile shows a picture; off again.
  const QString own_video = QStringLiteral("participant-") + QString::fromStdString(alice.user_id) + "-video";
  const auto shows = [&](const QString& name, const char* property, const QVariant& value) {
    return QTest::qWaitFor([&] {
      QQuickItem* item = session.item(name);
      return item && item->property(property) == value;
    }, 60000);
  };
  session.click("call-camera");
  ASSERT_TRUE(shows(own_video, "hasPicture", true)) << session.root()->state().status_text;
  session.wait_for("call-camera", "active", true);
  session.wait_for("call-camera", "label", QStringLiteral("Turn off camera"));
  session.wait_for("turn-on-camera", "active", true);
  session.click("call-camera");
  EXPECT_TRUE(shows(own_video, "visible", false));
  session.wait_for("call-camera", "active", false);
  session.wait_for("turn-on-camera", "active", false);
  // The bar's share opens the share picker, as the user widget's does; its cancel closes it unshared.
  session.click("call-screenshare");
  session.wait_for("share-picker-panel", "visible", true);
  session.wait_for("share-summary", "text", QStringLiteral("Original resolution · 15 fps"));
  session.click("share-cancel");
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item("share-picker-panel") == nullptr; }, 10000)) << "the picker stayed";
  EXPECT_FALSE(call().screen_sharing);

  // Mute, then unmute: the bar, the user widget and the own tile follow at once.
  const QString own_tile = QStringLiteral("participant-") + QString::fromStdString(alice.user_id);
  session.click("call-mute");
  session.wait_for("call-mute", "active", true);
  session.wait_for("call-mute", "label", QStringLiteral("Unmute microphone"));
  session.wait_for("user-mute", "active", true);
  session.wait_for(own_tile, "muted", true);
  EXPECT_TRUE(call().effective_mute);
  session.click("call-mute");
  session.wait_for("call-mute", "active", false);
  session.wait_for("user-mute", "active", false);

  // Deafened, the microphone is off too; undeafened, it comes back unmuted.
  session.click("call-deafen");
  session.wait_for("call-deafen", "active", true);
  session.wait_for("call-deafen", "label", QStringLiteral("Enable call audio"));
  session.wait_for("call-mute", "active", true);
  session.wait_for("user-deafen", "active", true);
  session.click("call-deafen");
  session.wait_for("call-deafen", "active", false);
  session.wait_for("call-mute", "active", false);

  // "Leave call" leaves the lounge's call: the membership goes, the join button comes back.
  session.click("call-hangup");
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the membership was not withdrawn: " << membership().dump();
  session.wait_for("call-join", "visible", true);
  EXPECT_FALSE(session.item("call-mute")->isVisible());
  EXPECT_EQ(call().phase, CallPhase::Idle);

  // "Join Voice" joins it again.
  session.click("call-join");
  ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
      << "the call did not connect again: " << session.root()->state().status_text;
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000))
      << "no membership after joining again: " << membership().dump();
  session.wait_for("call-hangup", "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Signing out in a call leaves it: the membership is withdrawn on the homeserver before the
// session ends, and no call state or adapter of the account remains.
TEST_F(VoiceCallWindow, SigningOutInACallWithdrawsItsMembershipAndLeavesNoCall) {
  WindowSession& session = *window;
  session.click(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
      << "the call did not connect: " << session.root()->state().status_text;
  ASSERT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000));
  const std::string identity = alice.user_id + ":" + device;
  ASSERT_TRUE(peer->wait_event("participant_connected", identity));

  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for("settings-window", "visible", true);
  session.click("button-Sign out");
  session.wait_for("auth-card", "visible", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the signed-out device is still in the call: " << membership().dump();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->call_controller().adapter().has_value(); }, 30000))
      << "the old account's call adapter is still installed";
  const CallSnapshot after = call();
  EXPECT_EQ(after.phase, CallPhase::Idle);
  EXPECT_FALSE(after.call_room_id.has_value());
  EXPECT_TRUE(after.participant_identities.empty());
  EXPECT_FALSE(session.root()->call_bar()->shown());
}

// The stage's speaking marks: bob's tile while the peer's tone comes in, and the own tile while
// the microphone's tone passes the voice-activity gate (the peer then hears that tone).
TEST_F(VoiceCallWindow, TheStageMarksWhoIsSpeaking) {
  WindowSession& session = *window;
  session.click(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
      << "the call did not connect: " << session.root()->state().status_text;
  const QString bob_tile = QStringLiteral("participant-") + QString::fromStdString(bob.user_id);
  const QString own_tile = QStringLiteral("participant-") + QString::fromStdString(alice.user_id);
  session.wait_for(bob_tile, "active", true);
  session.wait_for(own_tile, "active", false);
  peer->tone(0);
  session.wait_for(bob_tile, "active", false);

  // Voice activity from the microphone menu; a tone into the microphone opens the gate.
  session.click(QStringLiteral("input-audio-menu"));
  session.wait_for(QStringLiteral("quick-push-to-talk"), "visible", true);
  if (session.root()->state().settings.voice_input_mode == VoiceInputMode::PushToTalk) {
    session.click(QStringLiteral("quick-push-to-talk"));
    session.wait_for(QStringLiteral("quick-push-to-talk"), "checked", false);
  }
  session.click(QStringLiteral("input-audio-menu"));
  {
    ToneSource tone("mic_feed", 440.0, 0.5f);
    session.wait_for(own_tile, "active", true);
    EXPECT_TRUE(peer->wait_heard(alice.user_id + ":" + device, [](const Heard& h) { return is_tone(h, 440.0); }))
        << "the peer did not hear Tovren's microphone";
  }
  session.wait_for(own_tile, "active", false);
  session.wait_for(bob_tile, "active", false);
}

}  // namespace
}  // namespace tovren::testing
