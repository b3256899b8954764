// The controller's join, leave and session install against a scripted adapter: what the state
// shows at each outcome, and which adapter work runs (a leave winds the connection down once).
#include "call/call_operations.h"
#include "call/device_preferences.h"
#include "eventually.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <deque>
#include <functional>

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
  // Each sound with the number of leaves run before it.
  std::vector<std::pair<CallSound, int>> sounds;
  void play_sound_cue(CallSound sound) override { sounds.emplace_back(sound, leaves); }
  // The device changes handed over, and the error the next ones end with.
  std::vector<std::pair<MediaPreferences, bool>> device_changes;
  std::optional<Error> device_error;
  QCoro::Task<Status> apply_device_preferences_operation(MediaPreferences preferences, bool retry) override {
    device_changes.emplace_back(std::move(preferences), retry);
    if (device_error) co_return std::unexpected(*device_error);
    co_return Status{};
  }
  // The upkeep passes' outcomes in order; nothing to act on once they run out.
  std::deque<CallUpkeep> upkeeps;
  int passes = 0;
  // Runs inside the next pass, before its outcome is returned.
  std::function<void()> during_pass;
  QCoro::Task<CallUpkeep> maintain_call(ActiveCall, bool) override {
    ++passes;
    if (auto during = std::exchange(during_pass, nullptr)) during();
    if (upkeeps.empty()) co_return CallUpkeep{};
    CallUpkeep next = upkeeps.front();
    upkeeps.pop_front();
    co_return next;
  }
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

// The stored failure says whether the homeserver refused the call membership for lack of
// permission (then the failure offers the room's permission settings); other failures do not. A
// failed membership is told in its own words, any other failure after "Could not join the call: "
// with each of its causes.
TEST_F(CallOperations, OnlyARefusedMembershipIsAPermissionFailure) {
  controller->install_adapter(adapter);
  const struct {
    Error error;
    bool denied;
    std::string message;
  } cases[] = {
      {Error(membership_denied_text), true, membership_denied_text},
      {Error(membership_failed_text), false,
       "Could not update your call membership on the Matrix server. Check your connection and try again."},
      {Error("Calls are unavailable: livekit-ffi is not installed"), false,
       "Could not join the call: Calls are unavailable: livekit-ffi is not installed"},
      {Error("could not connect to the Element Call LiveKit focus",
             {"the LiveKit room refused the connection", "engine: signal failure: Connection refused"}),
       false,
       "Could not join the call: could not connect to the Element Call LiveKit focus: the LiveKit room refused the "
       "connection: engine: signal failure: Connection refused"},
  };
  for (const auto& c : cases) {
    adapter->start_error = c.error;
    QCoro::waitFor(join_voice_channel(controller, lounge));
    const std::optional<CallError> error = controller->call_error();
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->permission_denied, c.denied) << c.message;
    EXPECT_EQ(error->room_id, lounge.room_id) << c.message;
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(controller->snapshot_call_state().call_error, c.message);
  }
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

TEST_F(CallOperations, JoinAndLeaveSoundOnlyForAConnection) {
  using Sounds = std::vector<std::pair<CallSound, int>>;
  controller->install_adapter(adapter);
  adapter->start_error = Error("no focus");
  QCoro::waitFor(join_voice_channel(controller, lounge));
  QCoro::waitFor(leave_call(controller));
  EXPECT_EQ(adapter->sounds, Sounds{}) << "a failed join and a leave without a connection are silent";

  adapter->start_error.reset();
  QCoro::waitFor(join_voice_channel(controller, lounge));
  EXPECT_EQ(adapter->sounds, (Sounds{{CallSound::Join, 0}}));
  // Another room's join leaves the first call without a leave sound.
  QCoro::waitFor(join_voice_channel(controller, CallRoom{"!stage:example.org", "Stage", 0, RoomKind::Voice}));
  EXPECT_EQ(adapter->sounds, (Sounds{{CallSound::Join, 0}, {CallSound::Join, 1}}));
  // The leave sound plays once the media are wound down.
  QCoro::waitFor(leave_call(controller));
  EXPECT_EQ(adapter->sounds, (Sounds{{CallSound::Join, 0}, {CallSound::Join, 1}, {CallSound::Leave, 2}}));
  QCoro::waitFor(leave_call(controller));
  EXPECT_EQ(adapter->sounds.size(), 3u);

  // The voice-connection switch off: joining and leaving are silent.
  SoundSwitches quiet;
  quiet.voice_connection = false;
  controller->set_call_sound_switches(quiet);
  QCoro::waitFor(join_voice_channel(controller, lounge));
  ASSERT_EQ(controller->snapshot_call_state().phase, CallPhase::Connected);
  QCoro::waitFor(leave_call(controller));
  EXPECT_EQ(adapter->sounds.size(), 3u);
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

const CallUpkeep lost{CallUpkeep::Outcome::CallOver, "Element Call media connection was lost"};

// A call whose connection is lost ends like a leave, found by the join's own first pass or by a
// later one: idle, no room, the reason kept as the call's message and the connection wound down
// once; the window learns of it through the lost-call count.
TEST_F(CallOperations, ALostCallEndsIdleWithItsReasonAndWindsItsMediaDown) {
  struct Case {
    const char* what;
    std::deque<CallUpkeep> upkeeps;
  };
  const Case cases[] = {
      {"lost at the join's first pass", {lost}},
      {"lost at a later pass", {CallUpkeep{}, lost}},
  };
  for (const Case& c : cases) {
    auto controller = new_call_controller();
    auto adapter = std::make_shared<ScriptedAdapter>();
    adapter->upkeeps = c.upkeeps;
    controller->install_adapter(adapter);
    QCoro::waitFor(join_voice_channel(controller, lounge));
    ASSERT_TRUE(eventually([&] { return controller->calls_lost() == 1; })) << c.what;
    const CallSnapshot call = controller->snapshot_call_state();
    EXPECT_EQ(call.phase, CallPhase::Idle) << c.what;
    EXPECT_FALSE(call.call_room_id) << c.what;
    EXPECT_EQ(call.call_message, "Element Call media connection was lost") << c.what;
    EXPECT_EQ(call.media_problem, "Element Call media connection was lost") << c.what;
    EXPECT_FALSE(call.call_error) << c.what << ": a lost call is no failed join";
    EXPECT_FALSE(controller->with_state([](CallState& s) { return s.active_call.has_value(); })) << c.what;
    EXPECT_EQ(adapter->leaves, 1) << c.what;
    EXPECT_EQ(adapter->passes, static_cast<int>(c.upkeeps.size())) << c.what << ": the upkeep ends with the call";
    // Nothing of it is left to leave, and the next join connects as usual.
    QCoro::waitFor(leave_call(controller));
    EXPECT_EQ(adapter->leaves, 1) << c.what;
    QCoro::waitFor(join_voice_channel(controller, lounge));
    EXPECT_EQ(controller->snapshot_call_state().phase, CallPhase::Connected) << c.what;
    EXPECT_FALSE(controller->snapshot_call_state().call_message) << c.what;
    QCoro::waitFor(leave_call(controller));
  }
}

// A pass's message is kept for the user while the call goes on; a pass whose call was left while
// it ran is dropped, also when it says the call is over.
TEST_F(CallOperations, AnUpkeepMessageIsKeptAndAPassOfALeftCallIsDropped) {
  controller->install_adapter(adapter);
  adapter->upkeeps = {CallUpkeep{CallUpkeep::Outcome::Message, "Media encryption failed"}};
  QCoro::waitFor(join_voice_channel(controller, lounge));
  CallSnapshot call = controller->snapshot_call_state();
  EXPECT_EQ(call.phase, CallPhase::Connected);
  EXPECT_EQ(call.call_message, "Media encryption failed");

  adapter->upkeeps = {lost};
  bool left = false;
  adapter->during_pass = [&] {
    // The leave waits for the pass's operation lock.
    QCoro::connect(leave_call(controller), qApp, [&] { left = true; });
  };
  ASSERT_TRUE(eventually([&] { return left; })) << "the leave did not finish after the pass";
  call = controller->snapshot_call_state();
  EXPECT_EQ(call.phase, CallPhase::Idle);
  EXPECT_FALSE(call.call_message) << "the left call's pass wrote its outcome back";
  EXPECT_EQ(controller->calls_lost(), 0u);
  EXPECT_EQ(adapter->leaves, 1) << "the connection was wound down once, by the leave";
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

// With a session the change goes through the adapter's device operation, the retry flag with it;
// when the media refuse it the next call keeps the preferences it had.
TEST_F(CallOperations, ADeviceChangeGoesThroughTheAdapterAndARefusalKeepsTheOldPreferences) {
  controller->install_adapter(adapter);
  MediaPreferences headset;
  headset.microphone = DeviceChoice{"pulseaudio:headset", "Headset"};
  EXPECT_TRUE(QCoro::waitFor(apply_media_settings_to_call(controller, headset, true)));
  ASSERT_EQ(adapter->device_changes.size(), 1u);
  EXPECT_EQ(adapter->device_changes[0].first, headset);
  EXPECT_TRUE(adapter->device_changes[0].second);

  adapter->device_error = Error{camera_in_use_text};
  MediaPreferences webcam = headset;
  webcam.camera = DeviceChoice{"v4l2:/dev/video2", "Webcam"};
  Status refused = QCoro::waitFor(apply_media_settings_to_call(controller, webcam, false));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, camera_in_use_text);
  ASSERT_EQ(adapter->device_changes.size(), 2u);
  EXPECT_FALSE(adapter->device_changes[1].second);
  EXPECT_EQ(controller->with_state([](CallState& s) { return s.call_media_preferences; }), headset);
}

}  // namespace
}  // namespace tovren
