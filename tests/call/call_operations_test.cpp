// The controller's join, leave and session install against a scripted adapter: what the state
// shows at each outcome, and which adapter work runs (a leave winds the connection down once).
#include "call/call_operations.h"
#include "call/device_preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tovren {
namespace {

struct ScriptedAdapter : CallAdapter {
  std::optional<Error> start_error;
  int starts = 0;
  int leaves = 0;
  std::vector<LocalAudioState> applied;
  QCoro::Task<Result<ActiveCall>> start_call(CallRoom room, std::uint64_t call_id, LocalAudioState,
                                             std::shared_ptr<std::atomic<bool>>) override {
    ++starts;
    if (start_error) co_return std::unexpected(*start_error);
    co_return ActiveCall{room.room_id, "https://focus.example.org", nullptr, call_id};
  }
  QCoro::Task<void> leave_call_media(ActiveCall) override {
    ++leaves;
    co_return;
  }
  void apply_local_audio_state(const LocalAudioState& state) override { applied.push_back(state); }
  void play_push_to_talk_tone(bool) override {}
};

const CallRoom lounge{"!lounge:example.org", "Lounge", 1, RoomKind::Voice};

class CallOperations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "call_operations_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  std::shared_ptr<CallController> controller = new_call_controller();
  std::shared_ptr<ScriptedAdapter> adapter = std::make_shared<ScriptedAdapter>();
};

TEST_F(CallOperations, WithoutAnAdapterTheJoinEndsIdleWithItsReason) {
  QCoro::waitFor(join_voice_channel(controller, lounge));
  const CallSnapshot call = controller->snapshot_call_state();
  EXPECT_EQ(call.phase, CallPhase::Idle);
  EXPECT_FALSE(call.call_room_id);
  EXPECT_EQ(call.call_error, "Could not join the call: Call session is not connected to Matrix");
  EXPECT_EQ(call_status_text(call, "Lounge"), "Could not join the call: Call session is not connected to Matrix");
}

TEST_F(CallOperations, AJoinWhileASessionIsConnectingOnlySaysSo) {
  controller->install_adapter(adapter);
  controller->with_state([](CallState& s) { return s.pending_connection = 7; });
  QCoro::waitFor(join_voice_channel(controller, lounge));
  const CallSnapshot call = controller->snapshot_call_state();
  EXPECT_EQ(call.phase, CallPhase::Idle);
  EXPECT_EQ(call.call_message, "Call session is still connecting to Matrix");
  EXPECT_FALSE(call.call_error);
  EXPECT_EQ(adapter->starts, 0);
}

TEST_F(CallOperations, AFailedStartShowsItsTextAndTheCallIsIdle) {
  controller->install_adapter(adapter);
  adapter->start_error = Error("Calls are unavailable: livekit-ffi is not installed");
  QCoro::waitFor(join_voice_channel(controller, lounge));
  const CallSnapshot call = controller->snapshot_call_state();
  EXPECT_EQ(call.phase, CallPhase::Idle);
  EXPECT_EQ(call.call_error, "Could not join the call: Calls are unavailable: livekit-ffi is not installed");
}

TEST_F(CallOperations, JoinConnectsAndLeavingWindsTheConnectionDownOnce) {
  controller->install_adapter(adapter);
  QCoro::waitFor(join_voice_channel(controller, lounge));
  CallSnapshot call = controller->snapshot_call_state();
  EXPECT_EQ(call.phase, CallPhase::Connected);
  EXPECT_EQ(call.call_room_id, lounge.room_id);
  EXPECT_EQ(call_status_text(call, "Lounge"), "Voice connected through Element Call");
  EXPECT_TRUE(controller->connected_past_instant(std::chrono::steady_clock::now()));

  QCoro::waitFor(leave_call(controller));
  call = controller->snapshot_call_state();
  EXPECT_EQ(call.phase, CallPhase::Idle);
  EXPECT_FALSE(call.call_room_id);
  EXPECT_EQ(adapter->leaves, 1);
  EXPECT_EQ(call_status_text(call, "Lounge"), "Left Lounge");
  // A second leave finds no connection.
  QCoro::waitFor(leave_call(controller));
  EXPECT_EQ(adapter->leaves, 1);
}

TEST_F(CallOperations, JoiningAnotherRoomLeavesTheFirstCallInsideTheJoin) {
  controller->install_adapter(adapter);
  QCoro::waitFor(join_voice_channel(controller, lounge));
  const CallRoom stage{"!stage:example.org", "Stage", 0, RoomKind::Voice};
  QCoro::waitFor(join_voice_channel(controller, stage));
  EXPECT_EQ(adapter->leaves, 1);
  EXPECT_EQ(adapter->starts, 2);
  EXPECT_EQ(controller->snapshot_call_state().call_room_id, stage.room_id);
  EXPECT_EQ(controller->snapshot_call_state().phase, CallPhase::Connected);
}

TEST_F(CallOperations, MuteAndDeafenReachTheCallAndMutingWaitsWhileDeafened) {
  controller->install_adapter(adapter);
  QCoro::waitFor(join_voice_channel(controller, lounge));
  controller->toggle_mute();
  ASSERT_FALSE(adapter->applied.empty());
  EXPECT_TRUE(adapter->applied.back().muted);
  controller->toggle_deafen();
  EXPECT_TRUE(adapter->applied.back().deafened);
  controller->toggle_mute();  // deafened: the microphone stays as it is
  EXPECT_TRUE(adapter->applied.back().muted);
  EXPECT_TRUE(controller->snapshot_call_state().effective_mute);
}

TEST_F(CallOperations, ALeaveDuringASessionInstallClearsThePendingMark) {
  controller->with_state([](CallState& s) { return s.pending_connection = 3; });
  QCoro::waitFor(leave_call(controller));
  EXPECT_FALSE(controller->with_state([](CallState& s) { return s.pending_connection; }));
}

// A media preference change is kept in the call state for the next call, with a session or
// without one.
TEST_F(CallOperations, AMediaChangeIsKeptForTheNextCall) {
  MediaPreferences headset;
  headset.microphone = DeviceChoice{"pulseaudio:headset", "Headset"};
  headset.output_volume = 150;
  const auto next_call = [&] { return controller->with_state([](CallState& s) { return s.call_media_preferences; }); };
  EXPECT_TRUE(QCoro::waitFor(apply_media_settings_to_call(controller, headset, false)));
  EXPECT_EQ(next_call(), headset);

  controller->install_adapter(std::make_shared<ScriptedAdapter>());
  MediaPreferences webcam = headset;
  webcam.camera = DeviceChoice{"v4l2:/dev/video2", "Webcam"};
  EXPECT_TRUE(QCoro::waitFor(apply_media_settings_to_call(controller, webcam, false)));
  EXPECT_EQ(next_call(), webcam);
}

}  // namespace
}  // namespace tovren
