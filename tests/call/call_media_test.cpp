// The call media adapter on an engine without devices: what the controller's local audio state
// does to the transmit cells and the mixer, the level and speaking readings, gains and problems.
#include <gtest/gtest.h>

#include "call/call_media.h"
#include "call/device_preferences.h"
#include "call/media_release.h"
#include "video/camera.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <thread>

using namespace tovren;

namespace {

// The adapter is built while the engine is still null, and SetUp installs the engine afterwards.
// This works because both share one CallMedia, in which the adapter looks for the engine when it
// is used. The helpers dereference the engine, so they are valid only from SetUp on.
struct CallMediaAdapterWithEngine : ::testing::Test {
  void SetUp() override { media->call_engine = std::make_unique<audio::AudioEngine>(); }
  TransmitCells& cells() { return *media->call_engine->capture.cells; }
  bool playback() { return media->call_engine->mixer.playback_enabled->load(); }
  std::shared_ptr<CallMedia> media = std::make_shared<CallMedia>();
  bool connected = false;
  // Members are initialised in the order they are declared, so media has to stay above the adapter
  // that receives it. The lambda reads the fixture's flag at each call, so a test changes the
  // connection just by assigning to it.
  MediaCallAdapter adapter{media, [this] { return connected; }};
};

TEST(CallMediaAdapter, WithoutAnEngineOnlyTheStateIsStored) {
  auto media = std::make_shared<CallMedia>();
  MediaCallAdapter adapter(media, [] { return true; });
  LocalAudioState state;
  state.muted = true;
  adapter.apply_local_audio_state(state);
  // The state is kept in the call media even though there is no engine to act on it.
  EXPECT_EQ(media->local_audio, state);
  EXPECT_EQ(adapter.input_level_percent(), 0);
  EXPECT_FALSE(adapter.is_speaking());
  adapter.play_push_to_talk_tone(true);  // neither engine: nothing plays, nothing fails
  adapter.play_sound_cue(CallSound::Join);
  EXPECT_EQ(adapter.current_media_problem(), std::nullopt);
}

TEST_F(CallMediaAdapterWithEngine, TheGateFollowsMuteModeConnectionAndTheKey) {
  struct Case {
    const char* name;
    VoiceInputMode mode;
    bool muted, deafened, test, held, connected;
    bool gate, capture_muted, playback;
  };
  // Capture is muted by mute, deafen or the microphone test. The gate opens only if none of these
  // holds, the call is connected and, in push-to-talk mode, the key is held. Playback stops for
  // deafen alone. So "not connected" closes the gate but leaves capture unmuted.
  const Case cases[] = {
      {"muted, continuous", VoiceInputMode::Continuous, true, false, false, false, true, false, true, true},
      {"not connected", VoiceInputMode::Continuous, false, false, false, false, false, false, false, true},
      {"connected, continuous", VoiceInputMode::Continuous, false, false, false, false, true, true, false, true},
      {"push-to-talk, not held", VoiceInputMode::PushToTalk, false, false, false, false, true, false, false, true},
      {"push-to-talk, held", VoiceInputMode::PushToTalk, false, false, false, true, true, true, false, true},
      {"voice activity", VoiceInputMode::VoiceActivity, false, false, false, false, true, true, false, true},
      {"deafened", VoiceInputMode::Continuous, false, true, false, false, true, false, true, false},
      {"undeafened", VoiceInputMode::Continuous, false, false, false, false, true, true, false, true},
      {"microphone test", VoiceInputMode::Continuous, false, false, true, false, true, false, true, true},
  };
  // One adapter runs through all rows, so their order counts: "undeafened" has the same input as
  // "connected, continuous" but follows the deafened row, and so shows that the gate and playback
  // come back.
  for (const auto& c : cases) {
    LocalAudioState state;
    state.voice_input_mode = c.mode;
    state.muted = c.muted;
    state.deafened = c.deafened;
    state.microphone_test_active = c.test;
    state.push_to_talk_held = c.held;
    // Set before the state is applied, since the gate is worked out during that call; a later
    // change would not show in the checks.
    connected = c.connected;
    adapter.apply_local_audio_state(state);
    EXPECT_EQ(cells().gate_open.load(), c.gate) << c.name;
    EXPECT_EQ(cells().capture_muted.load(), c.capture_muted) << c.name;
    EXPECT_EQ(playback(), c.playback) << c.name;
  }
}

TEST_F(CallMediaAdapterWithEngine, LevelsAndHoldAreMappedFromThePercentages) {
  LocalAudioState state;
  state.activation_threshold = 50;
  // Percentages are divided by 1000, so 50 becomes 0.05. A silence threshold of 60 would become
  // 0.06, above the activation level, and is held 0.001 below it at 0.049. The hold time of 10000
  // ms is cut to 2000.
  state.silence_threshold = 60;
  state.hold_ms = 10'000;
  connected = true;
  adapter.apply_local_audio_state(state);
  EXPECT_FLOAT_EQ(cells().activation_level.load(), 0.05f);
  EXPECT_FLOAT_EQ(cells().silence_level.load(), 0.049f);
  EXPECT_EQ(cells().hold_ms.load(), 2000u);
  // With activation at 0, staying 0.001 below it would give a negative level, so the silence level
  // stops at 0.
  state.activation_threshold = 0;
  adapter.apply_local_audio_state(state);
  EXPECT_FLOAT_EQ(cells().silence_level.load(), 0.0f);
}

TEST_F(CallMediaAdapterWithEngine, TheInputLevelReadsInPercentOfAnRmsOfOneTenth) {
  // 0.0456 is 45.6 percent of 0.1 and rounds up to 46; 0.5 would be 500 percent and is capped at
  // 100.
  for (auto [level, percent] : {std::pair{0.0456f, 46}, std::pair{0.5f, 100}, std::pair{0.0f, 0}}) {
    cells().input_level = level;
    EXPECT_EQ(adapter.input_level_percent(), percent) << level;
  }
}

TEST_F(CallMediaAdapterWithEngine, AParticipantsGainIsCappedAtTwice) {
  adapter.set_participant_gain("@p:localhost:P", 300);
  // The gains are guarded by the mixer's mutex, so the test takes it before reading. 300 percent
  // would be a factor of 3 and is stored as 2.
  std::lock_guard lock(media->call_engine->mixer.mixer->mutex);
  EXPECT_FLOAT_EQ(media->call_engine->mixer.mixer->state.participant_gains.at("@p:localhost:P"), 2.0f);
}

TEST_F(CallMediaAdapterWithEngine, TheMediaErrorShowsWhenTheEngineHasNoProblemOfItsOwn) {
  media->media_error = "Camera stopped";
  EXPECT_EQ(adapter.current_media_problem(), "Camera stopped");
  media->call_engine->output_problem = "Speaker unavailable";
  EXPECT_NE(adapter.current_media_problem(), "Camera stopped");
}

// What the controller reads through the adapter interface alone: the level, a person's gain, the
// media problem and which local video the call media hold.
TEST_F(CallMediaAdapterWithEngine, TheControllersReadingsComeThroughTheAdapterInterface) {
  // Calling through the base reference proves that the readings are virtual overrides, which is
  // all the controller can reach.
  CallAdapter& operations = adapter;
  cells().input_level = 0.0456f;
  EXPECT_EQ(operations.input_level_percent(), 46);
  operations.set_participant_gain("@p:localhost", 50);
  {
    // The inner braces release the mutex before the adapter is called again, so no later call can
    // block on a lock this thread still holds.
    std::lock_guard lock(media->call_engine->mixer.mixer->mutex);
    EXPECT_FLOAT_EQ(media->call_engine->mixer.mixer->state.participant_gains.at("@p:localhost"), 0.5f);
  }
  media->media_error = "Screen share stopped";
  EXPECT_EQ(operations.current_media_problem(), "Screen share stopped");
  EXPECT_EQ(operations.local_video_flags(), std::make_pair(false, false));
  // The stream is never started: the pointer being set is enough for the camera flag.
  media->camera = std::make_shared<video::CameraStream>();
  EXPECT_EQ(operations.local_video_flags(), std::make_pair(true, false));
  media->camera.reset();
}

// A device change reaches the call media through the adapter: another camera is refused while the
// camera is on, and nothing of the preferences changes then.
TEST(CallMediaAdapter, AnotherCameraIsRefusedThroughTheAdapterWhileTheCameraIsOn) {
  // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are static
  // and outlast this test. The application is created only if none exists, and it is needed
  // because waitFor runs an event loop until the task is done.
  static int argc = 1;
  static char name[] = "call_media_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  auto media = std::make_shared<CallMedia>();
  media->media_preferences.camera = DeviceChoice{"v4l2:/dev/video0", "Built-in"};
  media->camera = std::make_shared<video::CameraStream>();
  media->call_engine = std::make_unique<audio::AudioEngine>();
  MediaCallAdapter adapter(media, [] { return true; });
  MediaPreferences other = media->media_preferences;
  other.camera = DeviceChoice{"v4l2:/dev/video2", "Webcam"};
  // A change that would be fine on its own is sent along with the refused camera. The volume still
  // reading 100 at the end shows that the refusal covers the whole set, not just the camera.
  other.output_volume = 150;
  CallAdapter& operations = adapter;
  Status refused = QCoro::waitFor(operations.apply_device_preferences_operation(other, false));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, camera_in_use_text);
  EXPECT_EQ(media->media_preferences.camera->id, "v4l2:/dev/video0");
  EXPECT_EQ(media->media_preferences.output_volume, 100);
  media->camera.reset();
}

}  // namespace

namespace {

TEST(CallMediaRelease, TearingDownTakesTheCallEngineOutAndLeavesTheRest) {
  CallMedia empty;
  tear_down_call_media(empty);  // nothing installed: nothing changes
  EXPECT_EQ(empty.call_engine, nullptr);

  CallMedia media;
  media.call_engine = std::make_unique<audio::AudioEngine>();
  media.media_error = "Camera stopped";
  tear_down_call_media(media);
  EXPECT_EQ(media.call_engine, nullptr);
  // Only the engine is taken out; the error text stays, so it can still be shown after the call's
  // audio is gone.
  EXPECT_EQ(media.media_error, "Camera stopped");
}

TEST(CallMediaRelease, AnObjectIsReleasedOnACleanupThreadExactlyOnce) {
  struct Watched {
    // The results live outside the watched object, because the checks read them after it has been
    // destroyed.
    std::shared_ptr<std::atomic<int>> releases;
    std::shared_ptr<std::atomic<bool>> off_thread;
    std::thread::id caller;
    ~Watched() {
      if (!releases) return;
      ++*releases;
      *off_thread = std::this_thread::get_id() != caller;
    }
  };
  auto releases = std::make_shared<std::atomic<int>>(0);
  auto off_thread = std::make_shared<std::atomic<bool>>(false);
  auto watched = std::make_unique<Watched>();
  watched->releases = releases;
  watched->off_thread = off_thread;
  // Recorded here on the test's thread, since the destructor can ask only for the thread it is
  // running on.
  watched->caller = std::this_thread::get_id();
  // Ownership moves into the call, so from here on the test itself can no longer destroy the
  // object.
  dispose_in_background(std::move(watched));
  while (releases->load() == 0) std::this_thread::yield();
  EXPECT_EQ(releases->load(), 1);
  EXPECT_TRUE(off_thread->load());
}

}  // namespace
