// Joining a voice channel from the sidebar and leaving it from the user widget, with real media:
// the test homeserver, the loopback SFU and its focus service, an rtc-node peer in the channel's
// call, and a PulseAudio daemon of the test's own, all inside the media tests' network namespace.
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "call_focus.h"
#include "call_membership.h"
#include "generated_camera.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "signed_in_window.h"
#include "sink_recorder.h"
#include "tone_source.h"
#include "audio/cues.h"
#include "call/call_media.h"
#include "desktop/notifications.h"
#include "ui/app/root_services.h"
#include "ui/panes/mentions_inbox.h"
#include "ui/ptt/ptt_services.h"
#include "ui/call/call_bar_view.h"
#include "ui/root/tovren.h"
#include "ui/settings/voice_settings_view.h"
#include "ui/session_port/accounts.h"
#include "ui/session_port/devices.h"
#include "ui/sidebar/sidebar_view.h"
#include "video/camera.h"

namespace tovren::testing {
namespace voice_call_window_test {

int source_outputs(const test::PulseServer& pulse) {
  const std::string listed = pulse.pactl({"list", "short", "source-outputs"});
  return listed.empty() ? 0 : static_cast<int>(std::count(listed.begin(), listed.end(), '\n')) + 1;
}

void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// The settings page scrolls; a control below its fold is brought into it before the click.
void press(WindowSession& session, const QString& name) { click_in_view(session, QStringLiteral("settings-content"), name); }

void open_voice_page(WindowSession& session) {
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Voice & Video"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
}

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
    bob_joins_the_call();
    if (HasFatalFailure()) return;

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

  // Bob's membership names the focus, and his media come from the peer through its SFU.
  virtual void bob_joins_the_call() {
    ASSERT_FALSE(set_membership(window->homeserver(), bob, "PEERDEV", lounge, focus->focus_url()).empty());
    peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus->sfu_url(), focus->access_token(bob.user_id + ":PEERDEV", lounge), 440, false});
    ASSERT_TRUE(peer->wait_joined()) << "the peer did not join";
  }
  CallSnapshot call() const { return window->root()->call_controller().snapshot_call_state(); }
  std::string identity() const { return alice.user_id + ":" + device; }
  void join() {
    window->click(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
        << "the call did not connect: " << window->root()->state().status_text;
    ASSERT_TRUE(peer->wait_event("participant_connected", identity())) << "the peer did not see Tovren in the call";
  }
  // The running call's audio engine (under the call media's lock while `look` runs).
  template <typename Look>
  auto with_call_engine(Look look) {
    auto adapter = window->root()->call_controller().adapter();
    EXPECT_TRUE(adapter.has_value());
    auto* media = adapter ? dynamic_cast<MediaCallAdapter*>(adapter->get()) : nullptr;
    EXPECT_NE(media, nullptr);
    std::lock_guard lock(media->media()->mutex);
    return look(media->media()->call_engine.get());
  }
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

// Bob's call runs on a second focus and SFU (another homeserver's, say) while alice's homeserver
// advertises only the first: joining takes the call's own focus, so both hear each other.
class ForeignFocusCallWindow : public VoiceCallWindow {
 protected:
  void bob_joins_the_call() override {
    other_focus = std::make_unique<CallFocus>(window->homeserver());
    other_focus->trust_certificate_in_qt();
    ASSERT_FALSE(set_membership(window->homeserver(), bob, "PEERDEV", lounge, other_focus->focus_url()).empty());
    peer = std::make_unique<RtcPeer>(
        RtcPeerOptions{other_focus->sfu_url(), other_focus->access_token(bob.user_id + ":PEERDEV", lounge), 440, false});
    ASSERT_TRUE(peer->wait_joined()) << "the peer did not join";
  }
  // The window and the peer go before the focus they are connected to.
  void TearDown() override {
    window.reset();
    peer.reset();
  }
  std::unique_ptr<CallFocus> other_focus;
};

TEST_F(ForeignFocusCallWindow, JoiningTakesTheFocusTheCallRunsOnAndTheToneIsHeardBothWays) {
  WindowSession& session = *window;
  pulse->pactl({"set-default-sink", "speakers"});
  Recorder speakers("speakers.monitor");
  join();  // the peer on the call's own SFU sees Tovren arrive
  EXPECT_TRUE(other_focus->reports().wait_for([&](const nlohmann::json& r) {
    return r.value("event", "") == "authorized" && r.value("identity", "") == identity();
  }, std::chrono::seconds(5))) << "the call's focus did not grant the token";
  for (const nlohmann::json& r : focus->reports().reports()) {
    EXPECT_NE(r.value("event", ""), "authorized") << "the advertised focus was asked: " << r.dump();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000));
  const nlohmann::json foci = membership().value("foci_preferred", nlohmann::json::array());
  ASSERT_FALSE(foci.empty()) << membership().dump();
  EXPECT_EQ(foci.front().value("livekit_service_url", ""), other_focus->focus_url());
  EXPECT_TRUE(QTest::qWaitFor([&] { return holds_tone(speakers, 440.0); }, 60000)) << "bob's tone was not heard on the speakers";
  // Voice activity from the microphone menu, so that the microphone's tone goes out.
  session.click(QStringLiteral("input-audio-menu"));
  session.wait_for(QStringLiteral("quick-push-to-talk"), "visible", true);
  if (session.root()->state().settings.voice_input_mode == VoiceInputMode::PushToTalk) {
    session.click(QStringLiteral("quick-push-to-talk"));
    session.wait_for(QStringLiteral("quick-push-to-talk"), "checked", false);
  }
  session.click(QStringLiteral("input-audio-menu"));
  ToneSource tone("mic_feed", 440.0, 0.5f);
  const bool heard = peer->wait_heard(identity(), [](const Heard& h) { return is_tone(h, 440.0); }).has_value();
  EXPECT_TRUE(heard) << "the peer did not hear Tovren's microphone";
  session.wait_for_text(QStringLiteral("Voice Connected"));
}

TEST_F(VoiceCallWindow, JoiningAVoiceChannelListsTheUserAndLeavingWithdrawsTheMembership) {
  WindowSession& session = *window;
  TestHomeserver& hs = session.homeserver();
  RtcPeer& peer = *this->peer;
  pulse->pactl({"set-default-sink", "speakers"});
  Recorder speakers("speakers.monitor");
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
  session.wait_for("call-hangup", "visible", true);  // the call bar under the lounge's stage
  EXPECT_TRUE(QTest::qWaitFor([&] { return holds_tone(speakers, 440.0); }, 60000)) << "bob's tone was not heard on the speakers";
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
  // The media connection goes with the call: the peer sees Tovren leave the room.
  EXPECT_TRUE(peer.wait_event("participant_disconnected", alice.user_id + ":" + device, std::chrono::seconds(30)))
      << "the peer still sees Tovren in the room";
}

// The call bar under the lounge's stage: mute and deafen there show in the user widget at once,
// its camera turns the camera on and off and its share opens the share picker as the user widget's
// do, leaving brings the join button back, and it joins.
TEST_F(VoiceCallWindow, TheCallBarMutesDeafensLeavesAndJoinsAgain) {
  WindowSession& session = *window;
  video::InstalledCamera camera(video::generated_camera_layer(video::call_camera_options()));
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

// The lounge lets only moderators join its call: the homeserver refuses alice's membership, and
// the bar's banner says so with a "Room permissions" button that opens the lounge's settings on
// their Permissions tab. Dismiss takes the banner away.
TEST_F(VoiceCallWindow, ARefusedMembershipOffersTheRoomsPermissions) {
  WindowSession& session = *window;
  TestHomeserver& hs = session.homeserver();
  hs.set_state(bob, lounge, "m.room.power_levels", "", {{"users", {{bob.user_id, 100}}}, {"events", {{member_type, 50}}}});

  session.click(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(session, "call-join-failure"); }, 90000))
      << "no failure shown: " << session.root()->state().status_text;
  EXPECT_EQ(call().phase, CallPhase::Idle);
  EXPECT_TRUE(membership().empty()) << membership().dump();
  session.wait_for_text(QStringLiteral("Could not join Lounge"));
  session.wait_for_text(QStringLiteral("The server denied permission to join this call."));
  EXPECT_EQ(session.root()->call_bar()->failure_message().toStdString(), membership_denied_text);
  QQuickItem* permissions = session.item("call-failure-permissions");
  ASSERT_NE(permissions, nullptr);
  session.wait_for("call-failure-permissions", "visible", true);
  EXPECT_EQ(permissions->property("text").toString(), QStringLiteral("Room permissions"));
  EXPECT_EQ(accessible_name(permissions), QStringLiteral("Room permissions"));
  EXPECT_GE(permissions->height(), 24);
  EXPECT_TRUE(shown(session, "dismiss-call-failure"));
  EXPECT_TRUE(shown(session, "call-join")) << "the join face stays under the banner";
  session.screenshot(QStringLiteral("voice-call-permission-failure"));

  session.click("call-failure-permissions");
  session.wait_for("room-settings-card", "visible", true);
  session.wait_for("room-settings-tab-Permissions", "selected", true);
  EXPECT_EQ(session.root()->state().room_settings_room, std::optional<std::string>(lounge));
  // Alice, an ordinary member, reads the permissions the call needs.
  session.wait_for("event-permission-read-only", "visible", true);
  session.screenshot(QStringLiteral("voice-call-permission-settings"));
  session.click("close-room-settings");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, "room-settings-card"); }, 15000)) << "the settings stayed open";

  session.click("dismiss-call-failure");
  session.wait_for("call-join-failure", "visible", false);
  EXPECT_FALSE(shown(session, "call-failure-permissions"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Signing out in a call leaves it: the membership is withdrawn on the homeserver before the
// session ends, and no call state or adapter of the account remains.
TEST_F(VoiceCallWindow, SigningOutInACallWithdrawsItsMembershipAndLeavesNoCall) {
  WindowSession& session = *window;
  const int idle_outputs = source_outputs(*pulse);
  session.click(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
      << "the call did not connect: " << session.root()->state().status_text;
  ASSERT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000));
  const std::string identity = alice.user_id + ":" + device;
  ASSERT_TRUE(peer->wait_event("participant_connected", identity));
  auto installed = session.root()->call_controller().adapter();
  ASSERT_TRUE(installed.has_value());
  const std::weak_ptr<CallAdapter> old_adapter = *installed;
  installed = std::unexpected(Error("let go"));

  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for("settings-window", "visible", true);
  session.click("settings-tab-My Account");
  session.wait_for("settings-title", "text", QStringLiteral("My Account"));
  session.click("button-Sign out");
  session.wait_for("auth-card", "visible", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the signed-out device is still in the call: " << membership().dump();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->call_controller().adapter().has_value(); }, 30000))
      << "the old account's call adapter is still installed";
  EXPECT_TRUE(QTest::qWaitFor([&] { return source_outputs(*pulse) == idle_outputs; }, 30000))
      << "the signed-out account's microphone is still open: " << source_outputs(*pulse);
  // Its call media (the engine kept for sounds with them) go with the adapter.
  EXPECT_TRUE(QTest::qWaitFor([&] { return old_adapter.expired(); }, 30000)) << "the old account's call media are still held";
  EXPECT_TRUE(peer->wait_event("participant_disconnected", identity, std::chrono::seconds(30)))
      << "the peer still sees the signed-out device in the call";
  const CallSnapshot after = call();
  EXPECT_EQ(after.phase, CallPhase::Idle);
  EXPECT_FALSE(after.call_room_id.has_value());
  EXPECT_TRUE(after.participant_identities.empty());
  EXPECT_FALSE(session.root()->call_bar()->shown());
}

// Ctrl+Q in a call leaves it before the application ends: the membership is withdrawn, rather than
// listing the device until the membership expires.
TEST_F(VoiceCallWindow, QuittingInACallLeavesTheCallFirst) {
  WindowSession& session = *window;
  join();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000));
  std::optional<CallPhase> phase_at_quit;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, session.root(),
                   [&] { phase_at_quit = call().phase; });
  // The quit reaches the application's own loop, as in the running program.
  QTimer::singleShot(0, session.root(), [&] { session.key(Qt::Key_Q, Qt::ControlModifier); });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
  EXPECT_EQ(QCoreApplication::exec(), 0) << "the application was never asked to quit";
  EXPECT_EQ(phase_at_quit, std::optional(CallPhase::Idle)) << "the application quit before the call was left";
  // Its membership is gone from the room, so the call's members stop listing the device.
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the quit device is still in the call: " << membership().dump();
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
  session.wait_for(bob_tile, "speaking", true);
  session.wait_for(own_tile, "speaking", false);
  peer->tone(0);
  session.wait_for(bob_tile, "speaking", false);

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
    session.wait_for(own_tile, "speaking", true);
    EXPECT_TRUE(peer->wait_heard(alice.user_id + ":" + device, [](const Heard& h) { return is_tone(h, 440.0); }))
        << "the peer did not hear Tovren's microphone";
  }
  session.wait_for(own_tile, "speaking", false);
  session.wait_for(bob_tile, "speaking", false);
}

// The voice settings while the call runs: voice activity's block shows the call's own level and
// verdict, a changed parameter reaches the call at once, and "People in this call" sets bob's
// volume in the call's mixer.
TEST_F(VoiceCallWindow, TheVoiceSettingsActOnTheRunningCall) {
  WindowSession& session = *window;
  join();
  open_voice_page(session);
  press(session, QStringLiteral("voice-mode-1"));
  session.wait_for(QStringLiteral("voice-activity-block"), "visible", true);
  session.wait_for(QStringLiteral("voice-threshold-value"), "text", QStringLiteral("50%"));
  session.wait_for(QStringLiteral("voice-activity-verdict"), "text", QStringLiteral("Not transmitting"));
  EXPECT_EQ(session.root()->call_controller().local_audio_state().voice_input_mode, VoiceInputMode::VoiceActivity);
  {
    // The level bar follows the call's microphone, and the peer hears what passes the gate.
    ToneSource tone("mic_feed", 440.0, 0.5f);
    session.wait_for(QStringLiteral("voice-activity-verdict"), "text", QStringLiteral("Transmitting"));
    session.wait_for(QStringLiteral("voice-activity-level"), "level", 100);
    EXPECT_TRUE(peer->wait_heard(identity(), [](const Heard& h) { return is_tone(h, 440.0); }))
        << "the peer did not hear Tovren's microphone";
    session.screenshot(QStringLiteral("voice-settings-in-call"));
  }
  session.wait_for(QStringLiteral("voice-activity-verdict"), "text", QStringLiteral("Not transmitting"));

  // Voice Hold moved on the page: the running call holds for that long from now on.
  click_in_view(session, QStringLiteral("settings-content"), QStringLiteral("voice-hold"), {}, ScrollBy::Wheel);
  session.wait_for(QStringLiteral("voice-hold-value"), "text", QStringLiteral("1000 ms"));
  EXPECT_EQ(session.root()->call_controller().local_audio_state().hold_ms, 1000u);
  EXPECT_EQ(session.root()->state().settings.voice_hold_ms, 1000u);

  // bob, and only bob, has a volume row; "−" lowers him in the call's mixer.
  const QString bob_row = QStringLiteral("participant-volume-") + QString::fromStdString(bob.user_id);
  session.wait_for(QStringLiteral("call-people"), "visible", true);
  session.wait_for(bob_row, "text", QStringLiteral("bob: 100%"));
  EXPECT_EQ(session.item(QStringLiteral("participant-volume-") + QString::fromStdString(alice.user_id)), nullptr);
  press(session, bob_row + QStringLiteral("--10"));
  session.wait_for(bob_row, "text", QStringLiteral("bob: 90%"));
  EXPECT_TRUE(with_call_engine([&](audio::AudioEngine* engine) {
    std::lock_guard mixer(engine->mixer.mixer->mutex);
    const auto& gains = engine->mixer.mixer->state.participant_gains;
    const auto gain = gains.find(bob.user_id);
    return gain != gains.end() && gain->second == 0.9f;
  })) << "bob plays at 90 % in the call";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A person's volume chosen under "People in this call" holds while the call does: a click on the
// lounge's row, the call the user is in, keeps the call (the same attempt, the membership, the
// peer's view of it) and bob's 80 %. A new join after leaving starts everyone at 100 %.
TEST_F(VoiceCallWindow, ClickingTheRowOfTheCallKeepsItAndItsVolumesAndANewJoinStartsAfresh) {
  WindowSession& session = *window;
  join();
  open_voice_page(session);
  const QString bob_row = QStringLiteral("participant-volume-") + QString::fromStdString(bob.user_id);
  session.wait_for(bob_row, "text", QStringLiteral("bob: 100%"));
  press(session, bob_row + QStringLiteral("--10"));
  session.wait_for(bob_row, "text", QStringLiteral("bob: 90%"));
  press(session, bob_row + QStringLiteral("--10"));
  session.wait_for(bob_row, "text", QStringLiteral("bob: 80%"));
  const auto bob_gain = [&]() -> std::optional<float> {
    return with_call_engine([&](audio::AudioEngine* engine) -> std::optional<float> {
      if (!engine) return std::nullopt;
      std::lock_guard mixer(engine->mixer.mixer->mutex);
      const auto& gains = engine->mixer.mixer->state.participant_gains;
      const auto gain = gains.find(bob.user_id);
      return gain == gains.end() ? std::nullopt : std::optional<float>(gain->second);
    });
  };
  EXPECT_EQ(bob_gain(), 0.8f);
  session.click(QStringLiteral("close-settings"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* card = session.item(QStringLiteral("settings-window"));
    return !card || !card->isVisible();
  }, 10000)) << "the settings window stays open";
  ASSERT_EQ(call().phase, CallPhase::Connected) << "closing the settings window left the call";

  // The row of the call the user is in, clicked twice: the call goes on as it was.
  const std::uint64_t attempt = session.root()->call_controller().current_call_id();
  const std::string status = session.root()->state().status_text;
  for (int click = 0; click < 2; ++click) {
    session.click(row);
    QTest::qWait(1500);  // a leave or a fresh join shows within this time
    EXPECT_EQ(call().phase, CallPhase::Connected) << "click " << click << ": " << session.root()->state().status_text;
    EXPECT_EQ(session.root()->call_controller().current_call_id(), attempt) << "click " << click << " restarted the call";
    EXPECT_EQ(session.root()->state().status_text, status) << "click " << click;
    EXPECT_EQ(membership().value("device_id", ""), device) << "click " << click << ": " << membership().dump();
  }
  EXPECT_FALSE(peer->wait_event("participant_disconnected", identity(), std::chrono::seconds(1)))
      << "the peer saw Tovren leave";
  EXPECT_EQ(bob_gain(), 0.8f) << "the click changed bob's volume";
  session.wait_for("call-hangup", "visible", true);
  open_voice_page(session);
  session.wait_for(bob_row, "text", QStringLiteral("bob: 80%"));
  session.click(QStringLiteral("close-settings"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* card = session.item(QStringLiteral("settings-window"));
    return !card || !card->isVisible();
  }, 10000)) << "the settings window stays open";

  // Left and joined again: a new call, in which bob plays at 100 %.
  session.click(QStringLiteral("voice-disconnect"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000)) << membership().dump();
  ASSERT_TRUE(QTest::qWaitFor([&] { return with_call_engine([](audio::AudioEngine* engine) { return engine == nullptr; }); }, 30000))
      << "the first call's engine is still open";
  session.wait_for(QStringLiteral("call-join"), "visible", true);
  session.click(QStringLiteral("call-join"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
      << "the call did not connect again: " << session.root()->state().status_text;
  EXPECT_EQ(bob_gain().value_or(1.0f), 1.0f) << "bob plays at " << bob_gain().value_or(1.0f) * 100 << " % in the new call";
  open_voice_page(session);
  session.wait_for(bob_row, "text", QStringLiteral("bob: 100%"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Leaving the open text room puts the lounge, the row below it, in its place: the lounge shows
// and its call is not joined.
TEST_F(VoiceCallWindow, LeavingATextRoomOpensTheVoiceChannelInItsPlaceWithoutJoiningItsCall) {
  WindowSession& session = *window;
  TestHomeserver& hs = session.homeserver();
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  hs.join_room(alice, chat);
  const QString chat_row = QStringLiteral("room-") + QString::fromStdString(chat);
  session.wait_for(chat_row, "visible", true);
  open_room(session, chat, QStringLiteral("Chat"));
  focus_sidebar_row(session, chat_row);
  session.key(Qt::Key_Menu);
  session.wait_for(chat_row + "-menu", "visible", true);
  session.click(chat_row + "-leave");
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Room left"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().selected_room_id == lounge; }, 15000))
      << "the lounge did not take the chat's place";
  QTest::qWait(2000);  // a join started by the switch shows within this time
  EXPECT_EQ(call().phase, CallPhase::Idle) << session.root()->state().status_text;
  EXPECT_TRUE(membership().empty()) << membership().dump();
  session.wait_for(QStringLiteral("call-join"), "visible", true);
  EXPECT_EQ(session.root()->state().status_text, "Room left");
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A desktop notification opens its room by kind and never touches a call: the lounge's shows the
// lounge with its call left alone, an invitation's the invitations, another account's and a gone
// room's the mentions inbox with their notices.
TEST_F(VoiceCallWindow, ADesktopNotificationOpensItsRoomByKindAndNeverJoinsACall) {
  WindowSession& session = *window;
  TestHomeserver& hs = session.homeserver();
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  hs.join_room(alice, chat);
  const std::string party = hs.create_room(bob, {{"name", "Party"}});
  hs.invite(bob, party, alice.user_id);
  session.wait_for(QStringLiteral("room-") + QString::fromStdString(chat), "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const RoomSummary* invite = session.root()->state().room_by_id(party);
    return invite && invite->kind == RoomKind::Invite;
  }, 30000)) << "the invitation did not arrive";
  const std::string plans = hs.send_message(bob, chat, "Plans for Friday");
  hs.send_event(bob, chat, "m.room.message",
                {{"msgtype", "m.text"}, {"body", "Dinner at eight"},
                 {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", plans}, {"is_falling_back", true}}}});
  open_room(session, chat, QStringLiteral("Chat"));
  const std::string account = ui::port::session_account_id(session.root()->state().session);
  ASSERT_EQ(account.size(), 64u);
  const auto& state = session.root()->state();

  struct Case {
    const char* name;
    NotificationTarget target;
    ui::MainView view;
    std::optional<std::string> selected;  // the room then open, when one is
    const char* notice;                   // the window's notice, when one shows
    std::optional<std::string> thread;    // the thread then open beside it
  };
  const Case cases[] = {
      {"another account", {std::string(64, 'f'), lounge}, ui::MainView::Mentions, std::nullopt,
       ui::panes::other_account_notification_text},
      {"a room no longer listed", {account, "!gone:" + hs.server_name()}, ui::MainView::Mentions, std::nullopt,
       ui::panes::conversation_gone_text},
      {"the voice channel", {account, lounge}, ui::MainView::Conversation, lounge, nullptr},
      {"an invitation", {account, party}, ui::MainView::Invitations, std::nullopt, nullptr},
      {"the text room", {account, chat}, ui::MainView::Conversation, chat, nullptr},
      {"a message in a thread", {account, chat, plans}, ui::MainView::Conversation, chat, nullptr, plans},
      {"no room", {account, std::nullopt}, ui::MainView::Mentions, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(session.root()->notification_action_sender().send(c.target)) << c.name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.main_view == c.view && (!c.selected || state.selected_room_id == c.selected); },
                                15000))
        << c.name;
    if (c.view == ui::MainView::Mentions) session.wait_for(QStringLiteral("refresh-mentions"), "visible", true);
    if (c.view == ui::MainView::Invitations) session.wait_for(QStringLiteral("invites-content"), "visible", true);
    if (c.notice) {
      session.wait_for(QStringLiteral("error-notice-text"), "text", QString::fromUtf8(c.notice));
      session.click(QStringLiteral("dismiss-error-notice"));
    }
    if (c.thread) {
      session.wait_for(QStringLiteral("thread-pane"), "visible", true);
      EXPECT_EQ(state.timeline.thread_pane.thread_root, c.thread) << c.name;
      session.wait_for_text(QStringLiteral("Dinner at eight"));
    }
  }
  // The lounge was opened with bob in its call, and nothing joined it.
  QTest::qWait(1500);
  EXPECT_EQ(call().phase, CallPhase::Idle) << state.status_text;
  EXPECT_TRUE(membership().empty()) << membership().dump();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A second microphone chosen on the Voice & Video page mid-call: the call goes on, and the peer
// hears what the new microphone hears.
TEST_F(VoiceCallWindow, ADeviceSwitchMidCallKeepsTheCallOnTheNewMicrophone) {
  WindowSession& session = *window;
  ASSERT_FALSE(pulse->pactl({"load-module", "module-null-sink", "sink_name=headset_feed", "rate=48000",
                             "sink_properties=device.description=HeadsetFeed"}).empty());
  ASSERT_FALSE(pulse->pactl({"load-module", "module-remap-source", "source_name=headset", "master=headset_feed.monitor",
                             "source_properties=device.description=Headset"}).empty());
  join();
  open_voice_page(session);
  press(session, QStringLiteral("voice-mode-2"));  // continuous: the microphone always transmits
  session.wait_for(QStringLiteral("voice-mode-2"), "selected", true);
  {
    ToneSource tone("mic_feed", 440.0, 0.5f);
    ASSERT_TRUE(peer->wait_heard(identity(), [](const Heard& h) { return is_tone(h, 440.0); }))
        << "the peer did not hear the first microphone";
  }
  session.wait_for(QStringLiteral("device-choice-0"), "enabled", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->voice_settings()->microphone().entries.size() == 3; }, 30000));
  press(session, QStringLiteral("device-choice-0"));
  session.wait_for(QStringLiteral("device-choice-0-option-2"), "visible", true);
  session.click(QStringLiteral("device-choice-0-option-2"));
  session.wait_for(QStringLiteral("device-choice-0"), "label", QStringLiteral("Headset"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().media_change_in_progress; }, 40000))
      << "the change is still being applied";
  EXPECT_FALSE(session.root()->state().voice_settings.media_error.has_value())
      << session.root()->state().voice_settings.media_error.value_or("");
  EXPECT_TRUE(with_call_engine([](audio::AudioEngine* engine) {
    return engine && engine->preferences.microphone && engine->preferences.microphone->id == "pulseaudio:headset";
  })) << "the call's engine did not switch";
  {
    ToneSource tone("headset_feed", 660.0, 0.5f);
    EXPECT_TRUE(peer->wait_heard(identity(), [](const Heard& h) { return is_tone(h, 660.0); }))
        << "the peer did not hear the new microphone";
  }
  EXPECT_EQ(call().phase, CallPhase::Connected);
  EXPECT_TRUE(session.root()->state().voice_settings.media_error == std::nullopt)
      << *session.root()->state().voice_settings.media_error;
  ASSERT_TRUE(session.root()->state().settings.media_preferences.microphone);
  EXPECT_EQ(session.root()->state().settings.media_preferences.microphone->id, "pulseaudio:headset");
}

// Continuous chosen on the Voice & Video page and saved; after the window is closed and started
// again, the first call transmits the microphone without the mode being chosen again, and the
// page still shows it.
TEST_F(VoiceCallWindow, TheSavedInputModeHoldsInTheFirstCallAfterARestart) {
  WindowSession& session = *window;
  open_voice_page(session);
  press(session, QStringLiteral("voice-mode-2"));
  session.wait_for(QStringLiteral("voice-mode-2"), "selected", true);
  session.click(QStringLiteral("close-settings"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(session.directory()))
      if (entry.path().filename() == "settings.toml")
        return file_bytes(entry.path()).find("voice_mode = \"continuous\"") != std::string::npos;
    return false;
  }, 30000)) << "the input mode was not saved";

  restart_into_saved_session(session, alice.user_id);
  wait_for_workspace(session, alice.user_id);
  ASSERT_EQ(ui::port::session_device_id(session.root()->state().session), device) << "the saved session opens the same device";
  sidebar = session.root()->channel_sidebar();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto& rows = sidebar->snapshot().voice_rows;
    return rows.size() == 1 && session.root()->state().call_session_ready;
  }, 30000)) << "the lounge is not listed after the restart";
  join();
  ToneSource tone("mic_feed", 440.0, 0.5f);
  EXPECT_TRUE(peer->wait_heard(identity(), [](const Heard& h) { return is_tone(h, 440.0); }))
      << "the first call after the restart does not transmit the microphone";
  EXPECT_EQ(call().voice_input_mode, VoiceInputMode::Continuous);
  open_voice_page(session);
  session.wait_for(QStringLiteral("voice-mode-2"), "selected", true);
}

// The SFU goes away in the middle of a call with the camera on: the call shows that it is
// reconnecting, and once the media connection is given up it ends by itself with its reason on
// the status line, the bar offers to join again, the membership is withdrawn and nothing of the
// call's media stays open.
// A member whose call membership is there but whose media are not in the room Tovren joined (a
// call held elsewhere, a peer still connecting) is no one the user hears: their tile says
// "Connecting…" and the count leaves them out until their participant arrives.
TEST_F(VoiceCallWindow, AMemberCountsAsConnectedOnlyOnceTheirMediaAreInTheRoom) {
  WindowSession& session = *window;
  TestHomeserver& hs = session.homeserver();
  TestUser carol = hs.register_user("carol", "pw-carol");
  hs.join_room(carol, lounge);
  ASSERT_FALSE(set_membership(hs, carol, "CAROLDEV", lounge, focus->focus_url()).empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->snapshot().voice_rows.front().participant_names.size() == 2; }, 30000))
      << "carol's membership is not listed";
  join();
  const QString carol_badge = QStringLiteral("participant-") + QString::fromStdString(carol.user_id) + "-name";
  const auto badge_text = [&] {
    QQuickItem* badge = session.item(carol_badge);
    return badge ? badge->property("text").toString() : QString();
  };
  session.wait_for("call-stage-status", "text", QStringLiteral("2 connected"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return badge_text().endsWith(QStringLiteral(" · Connecting…")); }, 30000)) << badge_text().toStdString();
  QQuickItem* tile = session.item(QStringLiteral("participant-") + QString::fromStdString(carol.user_id));
  ASSERT_NE(tile, nullptr);
  EXPECT_FALSE(tile->property("connected").toBool());
  // Her media arrive in the room: she is counted and her tile connects.
  RtcPeer carol_peer({focus->sfu_url(), focus->access_token(carol.user_id + ":CAROLDEV", lounge), 550, false});
  ASSERT_TRUE(carol_peer.wait_joined()) << "carol's peer did not join";
  session.wait_for("call-stage-status", "text", QStringLiteral("3 connected"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !badge_text().isEmpty() && !badge_text().contains(QStringLiteral("·")); }, 30000))
      << badge_text().toStdString();
  // She leaves the media room with her membership still there: connecting again, not counted.
  carol_peer.leave();
  session.wait_for("call-stage-status", "text", QStringLiteral("2 connected"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return badge_text().endsWith(QStringLiteral(" · Connecting…")); }, 30000)) << badge_text().toStdString();
}

// A media server that hangs (SIGSTOP) keeps its connections open and sends nothing: the call says
// "Reconnecting…" soon after the media go quiet, keeps saying it while nothing arrives, and
// "Voice Connected" returns only once the media come through again.
TEST_F(VoiceCallWindow, AFrozenMediaServerShowsReconnectingUntilTheMediaComeBack) {
  WindowSession& session = *window;
  pulse->pactl({"set-default-sink", "speakers"});
  Recorder speakers("speakers.monitor");
  join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return holds_tone(speakers, 440.0); }, 60000)) << "bob's tone was not heard on the speakers";
  session.wait_for_text(QStringLiteral("Voice Connected"));
  ASSERT_FALSE(call().reconnecting);

  focus->freeze();
  const auto frozen = std::chrono::steady_clock::now();
  const auto since_frozen = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - frozen);
  };
  const bool shown = QTest::qWaitFor([&] { return call().reconnecting; }, 8000);
  const auto shown_after = since_frozen();
  if (!shown) focus->thaw();
  ASSERT_TRUE(shown) << "\"Reconnecting…\" did not show while the media server was frozen";
  session.wait_for("call-stage-status", "text", QStringLiteral("Reconnecting…"));
  session.wait_for_text(QStringLiteral("Reconnecting…"));
  RecordProperty("frozen_reconnecting_shown_ms", static_cast<int>(shown_after.count()));
  std::printf("\"Reconnecting…\" shown %lld ms after the SFU froze\n", static_cast<long long>(shown_after.count()));
  // Nothing comes through while the server stays frozen: the call keeps saying so.
  bool flashed = false;
  while (since_frozen() < std::chrono::seconds(10)) {
    QTest::qWait(50);
    if (call().phase == CallPhase::Connected && !call().reconnecting) flashed = true;
  }
  EXPECT_FALSE(flashed) << "the call read as connected while its media server was frozen";
  focus->thaw();
  const std::size_t thawed_at = speakers.samples().size();
  EXPECT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected && !call().reconnecting; }, 60000))
      << "the call did not come back: phase " << static_cast<int>(call().phase);
  session.wait_for_text(QStringLiteral("Voice Connected"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return holds_tone(speakers, 440.0, thawed_at); }, 60000))
      << "bob's tone was not heard again after the server went on";
}

TEST_F(VoiceCallWindow, ACallWhoseMediaServerGoesAwayEndsWithItsReasonAndLeavesNothing) {
  WindowSession& session = *window;
  video::InstalledCamera camera(video::generated_camera_layer(video::call_camera_options()));
  const int idle_outputs = source_outputs(*pulse);
  join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000));
  session.wait_for("call-camera", "visible", true);
  session.click("call-camera");
  session.wait_for("call-camera", "active", true);
  ASSERT_TRUE(with_call_engine([](audio::AudioEngine* engine) { return engine != nullptr; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return source_outputs(*pulse) > idle_outputs; }, 30000)) << "no microphone open";

  // The SFU and its focus die; the homeserver stays. While livekit-ffi tries to get the media
  // connection back, the call panel and the stage say so instead of "Voice Connected".
  focus->kill();
  const auto gone = std::chrono::steady_clock::now();
  session.wait_for_text(QStringLiteral("Reconnecting…"));
  const auto shown_after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone);
  session.wait_for("call-stage-status", "text", QStringLiteral("Reconnecting…"));
  EXPECT_TRUE(call().reconnecting);
  EXPECT_EQ(call().phase, CallPhase::Connected);
  session.screenshot(QStringLiteral("call-reconnecting"));
  RecordProperty("reconnecting_shown_ms", static_cast<int>(shown_after.count()));
  std::printf("\"Reconnecting…\" shown %lld ms after the SFU died\n", static_cast<long long>(shown_after.count()));
  // Until the call ends, nothing but a restored media connection may read as connected: not the
  // moment livekit-ffi gives up, nor anything before it.
  bool flashed = false;
  std::string stage_text;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const CallSnapshot now = call();
    QQuickItem* status = session.item(QStringLiteral("call-stage-status"));
    const QString text = status ? status->property("text").toString() : QString();
    if (now.phase == CallPhase::Connected && (!now.reconnecting || text.endsWith(QStringLiteral(" connected")))) {
      flashed = true;
      stage_text = text.toStdString();
    }
    return now.phase == CallPhase::Idle;
  }, 150000)) << "the call stayed " << static_cast<int>(call().phase) << " after its media server went away";
  EXPECT_FALSE(flashed) << "the lost call read as connected before it ended (stage: " << stage_text << ")";
  session.wait_for_text(QStringLiteral("Element Call media connection was lost"));
  EXPECT_EQ(session.root()->state().status_text, "Element Call media connection was lost");
  session.wait_for("call-join", "visible", true);
  EXPECT_FALSE(session.item("call-hangup")->isVisible());
  session.wait_for("voice-disconnect", "visible", false);
  const CallSnapshot after = call();
  EXPECT_FALSE(after.call_room_id.has_value());
  EXPECT_FALSE(after.camera_on);
  EXPECT_TRUE(after.participant_identities.empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the lost call's membership was not withdrawn: " << membership().dump();
  EXPECT_TRUE(QTest::qWaitFor([&] { return source_outputs(*pulse) == idle_outputs; }, 30000))
      << "the lost call's microphone is still open: " << source_outputs(*pulse);
  auto adapter = session.root()->call_controller().adapter();
  ASSERT_TRUE(adapter.has_value()) << "the session's call adapter stays for the next call";
  auto* media = dynamic_cast<MediaCallAdapter*>(adapter->get());
  ASSERT_NE(media, nullptr);
  {
    std::lock_guard lock(media->media()->mutex);
    EXPECT_EQ(media->media()->call_engine, nullptr) << "the call's audio engine is still open";
    EXPECT_EQ(media->media()->camera, nullptr) << "the call's camera is still open";
    EXPECT_EQ(media->media()->screen_share, nullptr);
  }
  EXPECT_FALSE(session.root()->call_controller().with_state([](CallState& s) { return s.active_call.has_value(); }));
}

// Switching account in a call leaves it: the membership is withdrawn on the homeserver, and no call
// state, adapter or open microphone of the old account remains.
TEST_F(VoiceCallWindow, SwitchingAccountInACallLeavesNothingOfTheCall) {
  WindowSession& session = *window;
  const int idle_outputs = source_outputs(*pulse);
  join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return source_outputs(*pulse) > idle_outputs; }, 30000)) << "no microphone open";

  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("switch-account"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the old account's device is still in the call: " << membership().dump();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->call_controller().adapter().has_value(); }, 30000))
      << "the old account's call adapter is still installed";
  EXPECT_TRUE(QTest::qWaitFor([&] { return source_outputs(*pulse) == idle_outputs; }, 30000))
      << "the call's microphone is still open: " << source_outputs(*pulse);
  const CallSnapshot after = call();
  EXPECT_EQ(after.phase, CallPhase::Idle);
  EXPECT_FALSE(after.call_room_id.has_value());
  EXPECT_TRUE(after.participant_identities.empty());
  EXPECT_FALSE(session.root()->call_bar()->shown());
}

// Mute and deafen from the user widget in a call that transmits continuously: muted, the peer hears
// silence and the call bar says so; unmuted, the tone again; deafened, the microphone is off too and
// bob is no longer played; undeafened, both come back.
TEST_F(VoiceCallWindow, TheUserWidgetMutesAndDeafensTheCall) {
  WindowSession& session = *window;
  pulse->pactl({"set-default-sink", "speakers"});
  join();
  open_voice_page(session);
  press(session, QStringLiteral("voice-mode-2"));
  session.wait_for(QStringLiteral("voice-mode-2"), "selected", true);
  session.click(QStringLiteral("close-settings"));
  session.wait_for(QStringLiteral("user-mute"), "visible", true);
  Recorder speakers("speakers.monitor");
  ToneSource tone("mic_feed", 440.0, 0.5f);
  const auto hears_tone = [](const Heard& h) { return is_tone(h, 440.0); };
  ASSERT_TRUE(peer->wait_heard(identity(), hears_tone)) << "the peer did not hear the microphone";

  session.click(QStringLiteral("user-mute"));
  session.wait_for(QStringLiteral("user-mute"), "active", true);
  session.wait_for(QStringLiteral("call-mute"), "active", true);
  EXPECT_TRUE(peer->wait_heard(identity(), is_silence)) << "the muted microphone still transmits";
  session.click(QStringLiteral("user-mute"));
  session.wait_for(QStringLiteral("user-mute"), "active", false);
  EXPECT_TRUE(peer->wait_heard(identity(), hears_tone)) << "the unmuted microphone does not transmit";

  session.click(QStringLiteral("user-deafen"));
  session.wait_for(QStringLiteral("user-deafen"), "active", true);
  session.wait_for(QStringLiteral("user-mute"), "active", true);
  session.wait_for(QStringLiteral("call-deafen"), "active", true);
  EXPECT_TRUE(peer->wait_heard(identity(), is_silence)) << "the deafened microphone still transmits";
  // Nothing of bob is played once the sound already queued has gone out.
  const std::size_t deafened_at = speakers.samples().size() + 48000;
  ASSERT_TRUE(QTest::qWaitFor([&] { return speakers.samples().size() > deafened_at + 48000 * 2; }, 30000));
  EXPECT_FALSE(holds_tone(speakers, 440.0, deafened_at)) << "bob is still played while deafened";
  session.click(QStringLiteral("user-deafen"));
  session.wait_for(QStringLiteral("user-deafen"), "active", false);
  session.wait_for(QStringLiteral("user-mute"), "active", false);
  EXPECT_TRUE(peer->wait_heard(identity(), hears_tone)) << "the undeafened microphone does not transmit";
  const std::size_t undeafened_at = speakers.samples().size();
  EXPECT_TRUE(QTest::qWaitFor([&] { return holds_tone(speakers, 440.0, undeafened_at); }, 30000))
      << "bob is not played again after undeafening";
}

// The microphone of the call goes away mid-call (a headset unplugged): the Voice & Video page says
// so on its problem line, and "Retry audio devices" puts the call on the microphone that is left,
// which the peer then hears; the line goes.
TEST_F(VoiceCallWindow, AMicrophoneLostMidCallShowsOnThePageAndRetryBringsTheCallBackOnAnother) {
  WindowSession& session = *window;
  ASSERT_FALSE(pulse->pactl({"load-module", "module-null-sink", "sink_name=headset_feed", "rate=48000",
                             "sink_properties=device.description=HeadsetFeed"}).empty());
  const std::string headset = pulse->pactl({"load-module", "module-remap-source", "source_name=headset",
                                            "master=headset_feed.monitor", "source_properties=device.description=Headset"});
  ASSERT_FALSE(headset.empty());
  pulse->pactl({"set-default-source", "headset"});
  join();
  open_voice_page(session);
  press(session, QStringLiteral("voice-mode-2"));  // continuous: the microphone always transmits
  session.wait_for(QStringLiteral("voice-mode-2"), "selected", true);
  {
    ToneSource tone("headset_feed", 660.0, 0.5f);
    ASSERT_TRUE(peer->wait_heard(identity(), [](const Heard& h) { return is_tone(h, 660.0); }))
        << "the peer did not hear the headset";
  }
  EXPECT_FALSE(session.item(QStringLiteral("audio-problem"))->isVisible()) << "a problem shows before anything went wrong";

  // Unplugged: the call's microphone stream is gone, and the page says so.
  pulse->pactl({"unload-module", QString::fromStdString(headset)});
  pulse->pactl({"set-default-source", "microphone"});
  session.wait_for(QStringLiteral("audio-problem"), "visible", true);
  const QString problem = session.item(QStringLiteral("audio-problem"))->property("text").toString();
  EXPECT_TRUE(problem.startsWith(QStringLiteral("Microphone stream stopped: "))) << problem.toStdString();
  EXPECT_FALSE(session.root()->state().voice_settings.media_error.has_value()) << "the line shows the window's own error";
  session.wait_for(QStringLiteral("retry-audio"), "enabled", true);
  session.screenshot(QStringLiteral("voice-settings-call-microphone-lost"));

  // Retry: the call takes the system's microphone; the line goes and the peer hears it.
  press(session, QStringLiteral("retry-audio"));
  session.wait_for(QStringLiteral("audio-problem"), "visible", false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().media_change_in_progress; }, 40000));
  EXPECT_FALSE(session.root()->state().voice_settings.media_error.has_value())
      << session.root()->state().voice_settings.media_error.value_or("");
  {
    ToneSource tone("mic_feed", 440.0, 0.5f);
    EXPECT_TRUE(peer->wait_heard(identity(), [](const Heard& h) { return is_tone(h, 440.0); }))
        << "the peer did not hear the microphone the call fell back to";
  }
  EXPECT_EQ(call().phase, CallPhase::Connected);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The call's focus cannot be reached: the bar under the lounge says why, no membership is left, and
// "Join Voice" stays to try again; once the focus is back a retry connects.
TEST_F(VoiceCallWindow, ACallThatCannotReachItsFocusSaysWhyAndARetryJoinsOnceItIsBack) {
  WindowSession& session = *window;
  peer.reset();
  focus.reset();  // bob's membership still names it
  session.click(row);
  session.wait_for(QStringLiteral("call-join-failure"), "visible", true);
  ui::CallBar* bar = session.root()->call_bar();
  EXPECT_EQ(bar->failure_title(), QStringLiteral("Could not join Lounge"));
  const std::string why = bar->failure_message().toStdString();
  EXPECT_TRUE(why.starts_with("Could not join the call: ") && why.size() > std::string("Could not join the call: ").size()) << why;
  EXPECT_EQ(call().phase, CallPhase::Idle);
  EXPECT_TRUE(membership().empty()) << "a failed join left a membership: " << membership().dump();
  session.wait_for(QStringLiteral("call-join"), "visible", true);
  session.screenshot(QStringLiteral("call-focus-unreachable"));

  // The focus is back under a new address, which bob's membership names.
  focus = std::make_unique<CallFocus>(session.homeserver());
  focus->trust_certificate_in_qt();
  focus->advertise_on(session.homeserver());
  bob_joins_the_call();
  // A user retries until it works: the first retry may come before the window has synced bob's
  // new membership, and fails like the first try.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (call().phase == CallPhase::Connected) return true;
    QQuickItem* join = session.item(QStringLiteral("call-join"));
    if (call().phase == CallPhase::Idle && join && join->isVisible()) session.click(QStringLiteral("call-join"));
    return false;
  }, 120000)) << "the call did not connect on retry: " << bar->failure_message().toStdString();
  session.wait_for(QStringLiteral("call-join-failure"), "visible", false);
  EXPECT_TRUE(peer->wait_event("participant_connected", identity())) << "the peer did not see Tovren in the call";
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000)) << membership().dump();
}

// The call's media server is down while its focus still grants calls on it: the bar under the
// lounge says what LiveKit answered after the connection step that failed, and no membership is left.
TEST_F(VoiceCallWindow, AMediaServerThatIsDownIsNamedWithWhatLiveKitAnswered) {
  WindowSession& session = *window;
  peer.reset();
  focus->stop_media_server();
  session.click(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(session, "call-join-failure"); }, 120000))
      << "no failure shown: " << session.root()->state().status_text;
  const std::string prefix = "Could not join the call: could not connect to the Element Call LiveKit focus: ";
  const std::string why = session.root()->call_bar()->failure_message().toStdString();
  EXPECT_TRUE(why.starts_with(prefix) && why.size() > prefix.size() + 10) << why;
  session.wait_for_text(QString::fromStdString(why));
  EXPECT_EQ(call().phase, CallPhase::Idle);
  EXPECT_TRUE(membership().empty()) << "a failed join left a membership: " << membership().dump();
  session.screenshot(QStringLiteral("call-media-server-down"));
}

// The echo test of the Voice & Video page holds the microphone during a call: the call sends
// nothing of it, and its mute controls say so until the test ends.
TEST_F(VoiceCallWindow, TheMicrophoneTestShowsTheCallMutedWhileItHoldsTheMicrophone) {
  WindowSession& session = *window;
  join();
  open_voice_page(session);
  press(session, QStringLiteral("voice-mode-2"));  // continuous: the microphone always transmits
  session.wait_for(QStringLiteral("voice-mode-2"), "selected", true);
  ToneSource tone("mic_feed", 440.0, 0.5f);
  const auto hears_tone = [](const Heard& h) { return is_tone(h, 440.0); };
  ASSERT_TRUE(peer->wait_heard(identity(), hears_tone)) << "the peer did not hear the microphone";
  session.wait_for(QStringLiteral("user-mute"), "active", false);

  press(session, QStringLiteral("microphone-test"));
  session.wait_for(QStringLiteral("user-mute"), "active", true);
  session.wait_for(QStringLiteral("call-mute"), "active", true);
  EXPECT_TRUE(call().effective_mute);
  EXPECT_FALSE(session.root()->call_controller().local_audio_state().muted) << "the test muted the user";
  EXPECT_TRUE(peer->wait_heard(identity(), is_silence)) << "the call still sends the microphone during the test";

  press(session, QStringLiteral("microphone-test"));
  session.wait_for(QStringLiteral("user-mute"), "active", false);
  session.wait_for(QStringLiteral("call-mute"), "active", false);
  EXPECT_TRUE(peer->wait_heard(identity(), hears_tone)) << "the microphone did not come back to the call";
}

// The camera stops delivering in the call (a device that hangs): the own tile loses its picture
// and the Voice & Video page shows the camera's stall text; once frames come again both are back.
TEST_F(VoiceCallWindow, ACameraThatStallsInTheCallShowsItsStallText) {
  WindowSession& session = *window;
  auto stalled = std::make_shared<std::atomic<bool>>(false);
  video::GeneratedCameraOptions options = video::call_camera_options();
  options.on_capture = [stalled] {
    while (stalled->load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  video::InstalledCamera camera(video::generated_camera_layer(options));
  // The capture thread goes on before the camera is released, however the test ends.
  struct Resume {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Resume() { flag->store(false); }
  } resume{stalled};
  join();
  const QString own_video = QStringLiteral("participant-") + QString::fromStdString(alice.user_id) + "-video";
  const auto shows = [&](const QString& name, const char* property, const QVariant& value, int ms) {
    return QTest::qWaitFor([&] {
      QQuickItem* item = session.item(name);
      return item && item->property(property) == value;
    }, ms);
  };
  session.click("call-camera");
  ASSERT_TRUE(shows(own_video, "hasPicture", true, 60000)) << session.root()->state().status_text;

  stalled->store(true);
  const QString stall_text = QStringLiteral(
      "Camera is not delivering frames. Check the device, capture permission or selected window, then turn it on again.");
  open_voice_page(session);
  EXPECT_TRUE(shows(QStringLiteral("audio-problem"), "text", stall_text, 30000))
      << "the page says: " << session.item(QStringLiteral("audio-problem"))->property("text").toString().toStdString();
  session.wait_for(QStringLiteral("audio-problem"), "visible", true);
  EXPECT_EQ(call().media_problem, stall_text.toStdString());
  EXPECT_TRUE(call().camera_on) << "the stalled camera is still the call's";
  session.screenshot(QStringLiteral("voice-settings-camera-stalled"));
  session.click(QStringLiteral("close-settings"));
  EXPECT_TRUE(shows(own_video, "hasPicture", false, 10000)) << "the own tile still shows the stalled camera's picture";

  stalled->store(false);
  EXPECT_TRUE(shows(own_video, "hasPicture", true, 30000)) << "the camera's picture did not come back";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !call().media_problem.has_value(); }, 10000)) << call().media_problem.value_or("");
  EXPECT_EQ(call().phase, CallPhase::Connected);
}

// The call's sounds on the speakers: the join cue once connected (660 then 880 Hz) and the mute
// cue (440 Hz) from the call bar; with the voice-connection sounds switched off the leave plays
// nothing, while unmuting afterwards still sounds (740 Hz) on an engine opened for it.
TEST_F(VoiceCallWindow, JoiningAndMutingSoundOnTheSpeakersAndASilencedLeavePlaysNothing) {
  WindowSession& session = *window;
  peer->tone(0);  // bob is silent: only the cues reach the speakers
  pulse->pactl({"set-default-sink", "speakers"});
  Recorder speakers("speakers.monitor");
  const auto heard_tone = [&](double hz, std::size_t from) {
    return QTest::qWaitFor([&] { return holds_tone(speakers, hz, from); }, 30000);
  };
  join();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(heard_tone(880.0, 0)) << "the join cue was not heard";

  std::size_t mark = speakers.samples().size();
  session.click("call-mute");
  session.wait_for("call-mute", "active", true);
  EXPECT_TRUE(heard_tone(440.0, mark)) << "the mute cue was not heard";

  // The voice-connection sounds off on the Sounds page.
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Sounds"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Sounds"));
  session.wait_for(QStringLiteral("voice-connection-sounds"), "checked", true);
  press(session, QStringLiteral("voice-connection-sounds"));
  session.wait_for(QStringLiteral("voice-connection-sounds"), "checked", false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.root()->call_controller().local_audio_state().sound_switches.voice_connection; },
                              10000));
  session.click(QStringLiteral("close-settings"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* card = session.item(QStringLiteral("settings-window"));
    return !card || !card->isVisible();
  }, 10000)) << "the settings window stays open";
  ASSERT_EQ(call().phase, CallPhase::Connected);

  // Leaving: once the call's engine is gone, the leave is over.
  mark = speakers.samples().size();
  session.click("call-hangup");
  session.wait_for("call-join", "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto adapter = session.root()->call_controller().adapter();
    auto* media = adapter ? dynamic_cast<MediaCallAdapter*>(adapter->get()) : nullptr;
    if (!media) return false;
    std::lock_guard lock(media->media()->mutex);
    return !media->media()->call_engine;
  }, 30000)) << "the call's engine outlived the call";
  EXPECT_TRUE(membership().empty()) << membership().dump();
  // Unmuting from the user widget now sounds; before it the speakers stayed silent.
  session.click("user-mute");
  session.wait_for("user-mute", "active", false);
  EXPECT_TRUE(heard_tone(740.0, mark)) << "the unmute cue was not heard after the call";
  const std::vector<float> after_leave = speakers.heard(0.02f, mark);
  EXPECT_LE(after_leave.size(), tovren::audio::tone_table_cue_samples(audio::CallSound::Unmute).size())
      << "more than the unmute cue played after the leave: " << after_leave.size() << " samples";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// At rest no audio stream is open: none before the call, one on the speaker only while a sound
// outside a call plays (the mute cue, 440 Hz, from the user widget), and none once a call is over.
TEST_F(VoiceCallWindow, AtRestNoAudioStreamIsOpenAndASoundOpensTheSpeakerOnlyWhileItPlays) {
  WindowSession& session = *window;
  peer->tone(0);
  pulse->pactl({"set-default-sink", "speakers"});
  // The streams of clients (the daemon's own remapped microphone reads its source without one).
  const auto client_streams = [&](const char* kind) {
    std::istringstream listed(pulse->pactl({"list", "short", kind}));
    int count = 0;
    for (std::string line; std::getline(listed, line);) {
      std::istringstream fields(line);
      std::string index, device, client;
      if (fields >> index >> device >> client && client != "-") ++count;
    }
    return count;
  };
  const auto sink_inputs = [&] { return client_streams("sink-inputs"); };
  const auto microphones = [&] { return client_streams("source-outputs"); };
  // Given a standby engine's time to open, had one been opened at the start.
  QTest::qWait(3000);
  EXPECT_EQ(sink_inputs(), 0) << "a speaker stream is open at rest";
  EXPECT_EQ(microphones(), 0) << "a microphone stream is open at rest";

  Recorder speakers("speakers.monitor");  // itself a source output from here on
  session.click(QStringLiteral("user-mute"));
  session.wait_for(QStringLiteral("user-mute"), "active", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return holds_tone(speakers, 440.0); }, 30000)) << "the mute cue was not heard";
  EXPECT_TRUE(QTest::qWaitFor([&] { return sink_inputs() == 0; }, 30000)) << "the speaker stayed open after the cue";
  session.click(QStringLiteral("user-mute"));
  session.wait_for(QStringLiteral("user-mute"), "active", false);

  join();
  if (HasFatalFailure()) return;
  EXPECT_EQ(microphones(), 2) << "the call's microphone is not open";
  session.click(QStringLiteral("voice-disconnect"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Idle; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return sink_inputs() == 0 && microphones() == 1; }, 30000))
      << "after the call " << sink_inputs() << " speaker and " << microphones() - 1 << " microphone streams are open";
}

// The call with the push-to-talk services of the program: the X11 key grab on the test's X server.
class PushToTalkCallWindow : public VoiceCallWindow {
 protected:
  void SetUp() override {
    saved = ui::root_services();
    ui::install_push_to_talk_services();
    VoiceCallWindow::SetUp();
  }
  void TearDown() override {
    window.reset();
    ui::install_root_services(saved);
  }
  ui::RootServices saved;
};

// The saved binding (Ctrl + Space) pressed on the X server as a keyboard would: the peer hears the
// microphone's tone while it is held, and silence once it is let go.
TEST_F(PushToTalkCallWindow, APushToTalkKeyKeysTheMicrophoneOnlyWhileHeld) {
  WindowSession& session = *window;
  ASSERT_EQ(session.root()->state().settings.voice_input_mode, VoiceInputMode::PushToTalk);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().ptt.status_text == "Global push-to-talk active."; }, 30000))
      << session.root()->state().ptt.status_text;
  join();
  ToneSource tone("mic_feed", 440.0, 0.5f);
  EXPECT_TRUE(peer->wait_heard(identity(), is_silence)) << "the microphone transmits without the key";
  xdotool("keydown ctrl+space");
  EXPECT_TRUE(QTest::qWaitFor([&] { return call().push_to_talk_held; }, 30000)) << "the key did not hold push-to-talk";
  EXPECT_TRUE(peer->wait_heard(identity(), [](const Heard& h) { return is_tone(h, 440.0); }))
      << "the peer did not hear the microphone while the key was held";
  xdotool("keyup space");
  xdotool("keyup ctrl");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !call().push_to_talk_held; }, 30000)) << "letting go did not release push-to-talk";
  EXPECT_TRUE(peer->wait_heard(identity(), is_silence)) << "the microphone still transmits after the key was let go";
}

}  // namespace voice_call_window_test
}  // namespace tovren::testing
