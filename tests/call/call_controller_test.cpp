// The call controller: what it hands the session's call adapter, and what its snapshot says.
#include "call/call_controller.h"

#include "call/call_media.h"
#include "call/call_operations.h"
#include "video/camera.h"
#include "video/capture_health.h"
#include "video/screen_capture.h"

#include <gtest/gtest.h>

namespace tovren {
namespace {

// Each override appends its argument to a vector or bumps a counter, so a test can read back what
// arrived and in what order. The struct is instantiated as it stands, so any virtual of
// CallAdapter that it leaves out must have a default body there; a new pure virtual would stop
// these tests from compiling.
struct RecordingAdapter : CallAdapter {
  std::vector<LocalAudioState> applied;
  std::vector<bool> tones;
  int rings = 0;
  std::vector<IncomingCall> declined;
  std::vector<CallSound> sounds;
  std::size_t applied_before_sound = 0;  // how many states had arrived when the last sound played
  void apply_local_audio_state(const LocalAudioState& state) override { applied.push_back(state); }
  // The size is overwritten by each cue, so read it straight after the sound under test. After a
  // first toggle, 1 means the state was pushed before the sound, and 0 would mean the sound ran
  // ahead of it.
  void play_sound_cue(CallSound sound) override {
    sounds.push_back(sound);
    applied_before_sound = applied.size();
  }
  void play_push_to_talk_tone(bool pressed) override { tones.push_back(pressed); }
  void play_ring_cue() override { ++rings; }
  // The call is taken by value so that it lives in the coroutine's own frame. A QCoro task starts
  // running when it is called, so the vector is already filled when the caller gets the task back,
  // with no event loop needed. The co_return is what makes this body a coroutine.
  QCoro::Task<void> decline_call(IncomingCall call) override {
    declined.push_back(std::move(call));
    co_return;
  }
};

// Room id first, display name second: the order set_call_room_for_test takes them in.
const std::pair<std::string, std::string> lounge_room{"!lounge:example.org", "Lounge"};

TEST(CallController, WithoutAnAdapterNothingReachesTheCallAndTheReasonIsNamed) {
  CallController controller;
  auto adapter = controller.adapter();
  ASSERT_FALSE(adapter);
  EXPECT_EQ(adapter.error().full_text(), "call session is not connected to Matrix");
  // The connected phase matters here. Outside a connected call a key press is ignored, and the
  // last check would then fail because of the phase and say nothing about the absent adapter.
  controller.set_call_room_for_test(lounge_room, CallPhase::Connected);
  controller.set_push_to_talk_held(true);
  controller.play_push_to_talk_tone(true);
  EXPECT_TRUE(controller.local_audio_state().push_to_talk_held);  // kept for the adapter that comes later
}

TEST(CallController, PushToTalkIsHeldAndTonedOnlyInAConnectedCall) {
  // Two separate gates are told apart: the call phase decides whether the press counts at all, and
  // the sound switch silences only the tone. So "connected, tone switched off" still expects held,
  // but not toned.
  struct Case {
    const char* what;
    CallPhase phase;
    bool tone_switch;
    bool held, toned;
  };
  const Case cases[] = {
      {"connected", CallPhase::Connected, true, true, true},
      {"connected, tone switched off", CallPhase::Connected, false, true, false},
      {"connecting", CallPhase::Connecting, true, false, false},
      {"no call", CallPhase::Idle, true, false, false},
  };
  for (const Case& c : cases) {
    CallController controller;
    auto adapter = std::make_shared<RecordingAdapter>();
    controller.install_adapter(adapter);
    SoundSwitches switches;
    switches.push_to_talk = c.tone_switch;
    controller.set_call_sound_switches(switches);
    controller.set_call_room_for_test(lounge_room, c.phase);
    controller.set_push_to_talk_held(true);
    controller.play_push_to_talk_tone(true);
    EXPECT_EQ(controller.local_audio_state().push_to_talk_held, c.held) << c.what;
    EXPECT_EQ(controller.snapshot_call_state().push_to_talk_held, c.held) << c.what;
    // The refused cases expect no push at all, not a push with the flag off. The count covers the
    // setup too: installing the adapter, setting the switches and setting the room must push
    // nothing, or those cases would not read 0. ASSERT stops the test here because back() on an
    // empty vector is undefined.
    ASSERT_EQ(adapter->applied.size(), c.held ? 1u : 0u) << c.what;
    if (c.held) {
      EXPECT_TRUE(adapter->applied.back().push_to_talk_held) << c.what;
    }
    EXPECT_EQ(adapter->tones, c.toned ? std::vector<bool>{true} : std::vector<bool>{}) << c.what;
  }
}

TEST(CallController, EachCallSoundIsGatedByItsOwnSwitchOnly) {
  struct Case {
    CallSound sound;
    // A pointer to member lets a row name the switch itself, so the loop below can turn off any
    // field and compare it with the row's gate.
    bool SoundSwitches::*gate;
  };
  const Case cases[] = {
      {CallSound::Join, &SoundSwitches::voice_connection}, {CallSound::Leave, &SoundSwitches::voice_connection},
      {CallSound::Mute, &SoundSwitches::mute},             {CallSound::Unmute, &SoundSwitches::mute},
      {CallSound::Deafen, &SoundSwitches::deafen},         {CallSound::Undeafen, &SoundSwitches::deafen},
  };
  // Nothing ties this list to the struct, so a switch added to SoundSwitches is covered here only
  // once it is also listed. Six sounds against seven switches make 42 combinations.
  bool SoundSwitches::*const all[] = {&SoundSwitches::push_to_talk, &SoundSwitches::voice_connection,
                                      &SoundSwitches::mute,         &SoundSwitches::deafen,
                                      &SoundSwitches::messages,     &SoundSwitches::invites,
                                      &SoundSwitches::incoming_calls};
  for (const Case& c : cases) {
    // One switch off at a time: only the sound's own switch silences it.
    for (std::size_t i = 0; i < std::size(all); ++i) {
      bool SoundSwitches::*const off = all[i];
      CallController controller;
      auto adapter = std::make_shared<RecordingAdapter>();
      controller.install_adapter(adapter);
      // The test relies on a default SoundSwitches having the sounds' own gates on: just one field
      // is cleared, and the sound must still play unless that field is its gate.
      SoundSwitches switches;
      switches.*off = false;
      controller.set_call_sound_switches(switches);
      // No call room is set, so this also shows that these sounds do not depend on the call phase,
      // unlike the push-to-talk tone.
      controller.play_call_sound(c.sound);
      // For Join, clearing voice_connection (i = 1) gives false and an empty list is expected;
      // each other i gives true and expects exactly one Join.
      const bool played = off != c.gate;
      EXPECT_EQ(adapter->sounds, played ? std::vector<CallSound>{c.sound} : std::vector<CallSound>{})
          << "sound " << int(c.sound) << " with switch " << i << " off";
    }
  }
  CallController without_adapter;
  without_adapter.play_call_sound(CallSound::Join);  // nothing to play on, nothing fails
}

// The flips are traced by two counters that must move together: mute, unmute, deafen and undeafen
// make four pushes and four sounds, and the mute flip made while deafened adds to neither.
TEST(CallController, MuteAndDeafenFlipsSoundTheirNewStateAfterItReachesTheCall) {
  CallController controller;
  auto adapter = std::make_shared<RecordingAdapter>();
  controller.install_adapter(adapter);
  controller.toggle_mute();
  EXPECT_EQ(adapter->applied_before_sound, 1u) << "the sound follows the pushed state";
  controller.toggle_mute();
  controller.toggle_deafen();
  controller.toggle_mute();  // deafened: nothing changes and nothing plays
  controller.toggle_deafen();
  EXPECT_EQ(adapter->sounds, (std::vector<CallSound>{CallSound::Mute, CallSound::Unmute, CallSound::Deafen, CallSound::Undeafen}));
  EXPECT_EQ(adapter->applied.size(), 4u);

  // Switched off, the flips still reach the call in silence.
  SoundSwitches quiet;
  quiet.mute = false;
  quiet.deafen = false;
  controller.set_call_sound_switches(quiet);
  // Mute has to come before deafen here. A mute flip while deafened changes nothing, so in the
  // other order muted would stay false, only one push would be added and the checks on six pushes
  // and on both flags would fail.
  controller.toggle_mute();
  controller.toggle_deafen();
  EXPECT_EQ(adapter->sounds.size(), 4u);
  EXPECT_EQ(adapter->applied.size(), 6u);
  EXPECT_TRUE(adapter->applied.back().muted && adapter->applied.back().deafened);

  // Without an adapter muting still flips, in silence.
  CallController alone;
  alone.toggle_mute();
  EXPECT_TRUE(alone.local_audio_state().muted);
}

TEST(CallController, TheVoiceModeReachesTheAdapterAndTheSnapshotSaysWhoTransmits) {
  CallController controller;
  auto adapter = std::make_shared<RecordingAdapter>();
  controller.install_adapter(adapter);
  // After the mode come the activation threshold, the silence threshold and the hold time in
  // milliseconds. They are three different numbers, so a mix-up on the way to the adapter would
  // show in the checks below.
  controller.set_voice_input_mode(VoiceInputMode::VoiceActivity, 60, 20, 400);
  ASSERT_EQ(adapter->applied.size(), 1u);  // pushed even outside a call
  EXPECT_EQ(adapter->applied[0].voice_input_mode, VoiceInputMode::VoiceActivity);
  EXPECT_EQ(adapter->applied[0].activation_threshold, 60);
  EXPECT_EQ(adapter->applied[0].silence_threshold, 20);
  EXPECT_EQ(adapter->applied[0].hold_ms, 400u);

  controller.set_call_room_for_test(std::pair{lounge_room.first, std::string()}, CallPhase::Connected);
  CallSnapshot snapshot = controller.snapshot_call_state();
  EXPECT_EQ(snapshot.call_room_id, lounge_room.first);
  EXPECT_FALSE(snapshot.call_room_name);  // an empty name is no name
  EXPECT_FALSE(snapshot.push_to_talk_transmitting);  // voice activity decides, not the key

  // The same numbers are sent again, so the mode is the only thing that changes. In push-to-talk
  // mode the snapshot then follows the key: false until it is held, true afterwards.
  controller.set_voice_input_mode(VoiceInputMode::PushToTalk, 60, 20, 400);
  EXPECT_EQ(controller.snapshot_call_state().push_to_talk_transmitting, false);
  controller.set_push_to_talk_held(true);
  EXPECT_EQ(controller.snapshot_call_state().push_to_talk_transmitting, true);

  // The muted flag is never set in this test, so effective_mute can turn true only through
  // deafened.
  controller.with_state([](CallState& s) { s.local_audio.deafened = true; });
  snapshot = controller.snapshot_call_state();
  EXPECT_TRUE(snapshot.effective_mute);  // deafened mutes too
  EXPECT_TRUE(snapshot.deafened);
}

// The snapshot asks any installed adapter, through its interface, for the microphone's level, the
// local video the call media hold and the media problem; the camera follows the call media, a
// screen share must also be marked in the call state, and both need a connected call.
TEST(CallController, TheSnapshotReadsLevelVideoAndProblemFromTheAdapter) {
  // Adds the three readings the snapshot asks for to the recorder. The level is a fixed nonzero
  // number, so the 0 expected while connecting can come only from the controller's own check of
  // the phase.
  struct ReadingAdapter : RecordingAdapter {
    // First is the camera, second the screen share. An empty value means the adapter gives no
    // answer, and the snapshot then falls back on the marks in the call state.
    std::optional<std::pair<bool, bool>> flags;
    std::optional<std::string> problem;
    std::uint8_t input_level_percent() const override { return 37; }
    std::optional<std::string> current_media_problem() const override { return problem; }
    std::optional<std::pair<bool, bool>> local_video_flags() const override { return flags; }
  };
  struct Case {
    const char* what;
    CallPhase phase;
    std::optional<std::pair<bool, bool>> flags;
    bool camera_marked, share_marked;
    bool camera_on, screen_sharing;
    std::uint8_t level;
  };
  using F = std::pair<bool, bool>;
  // With an answer from the media in a connected call, camera_on is simply the first flag,
  // whatever the mark says, while screen_sharing needs both the second flag and the mark. So
  // F{false, true} gives no share when unmarked and a share when marked, and F{false, false} gives
  // neither, even with a mark set.
  const Case cases[] = {
      {"the media's camera, unmarked", CallPhase::Connected, F{true, false}, false, false, true, false, 37},
      {"a marked camera the media no longer hold", CallPhase::Connected, F{false, false}, true, false, false, false, 37},
      {"a share still being published", CallPhase::Connected, F{false, true}, false, false, false, false, 37},
      {"a published share", CallPhase::Connected, F{false, true}, false, true, false, true, 37},
      {"a marked share the media no longer hold", CallPhase::Connected, F{false, false}, false, true, false, false, 37},
      {"no answer: the call state's marks", CallPhase::Connected, std::nullopt, true, true, true, true, 37},
      {"connecting", CallPhase::Connecting, F{true, true}, true, true, false, false, 0},
  };
  for (const Case& c : cases) {
    CallController controller;
    auto adapter = std::make_shared<ReadingAdapter>();
    adapter->flags = c.flags;
    adapter->problem = "Camera stopped";
    controller.install_adapter(adapter);
    controller.set_call_room_for_test(lounge_room, c.phase);
    // The marks are written straight into the state, which allows pairs that disagree with the
    // adapter's flags. The message differs from the adapter's problem text, so the last check can
    // tell which of the two was chosen.
    controller.with_state([&](CallState& s) {
      s.camera_on = c.camera_marked;
      s.screen_sharing = c.share_marked;
      s.call_message = "Element Call media connection was lost";
      return 0;
    });
    const CallSnapshot snapshot = controller.snapshot_call_state();
    EXPECT_EQ(snapshot.camera_on, c.camera_on) << c.what;
    EXPECT_EQ(snapshot.screen_sharing, c.screen_sharing) << c.what;
    EXPECT_EQ(snapshot.input_level, c.level) << c.what;
    // This holds in the connecting row too: the phase hides the level and the video there, but not
    // the media problem.
    EXPECT_EQ(snapshot.media_problem, "Camera stopped") << c.what;  // the media's own before the message
  }
  CallController without;
  without.set_call_room_for_test(lounge_room, CallPhase::Connected);
  EXPECT_EQ(without.snapshot_call_state().input_level, 0);
}

// The id must equal the one in ring_from, since the notice and the room are handed over together.
// Bob is the only member, so a ring from anyone else has no name to look up. The room gets no name
// of its own; the tests pass one as a separate argument.
RoomSummary chat_with_bob(RoomKind kind = RoomKind::Direct) {
  RoomSummary room;
  room.id = "!chat:example.org";
  room.kind = kind;
  MemberSummary bob;
  bob.user_id = "@bob:example.org";
  bob.name = "Bob";
  room.members = {bob};
  return room;
}

// The large number is the expiry in milliseconds, and the expiry test repeats it as its own limit,
// so change both together. The type decides whether the stored call has its ring flag: "ring" sets
// it, "notification" does not.
IncomingCallNotice ring_from(std::string sender, std::string type = "ring", bool video = false) {
  return IncomingCallNotice{"!chat:example.org", std::move(sender), std::move(type), "$notice", 4'000'000'000'000, video};
}

// A capture's health: delivering, stalled (its last frame 11 seconds ago) or failed.
enum class Capture : std::uint8_t { None, Delivering, Stalled, Failed };

// A frame is recorded first for every kind, so last_frame_at holds a current time before it is
// moved back; recording afterwards would undo the stall. Failed keeps its fresh frame, so the
// error text alone makes it a problem.
std::shared_ptr<video::CaptureHealth> capture_health(Capture capture) {
  auto health = video::new_capture_health();
  video::record_capture_frame(*health);
  // Moving the timestamp back gives the 11 second gap at once, without the test having to wait for
  // it.
  if (capture == Capture::Stalled) health->last_frame_at -= std::chrono::seconds(11);
  if (capture == Capture::Failed) video::set_capture_error(*health, std::string(video::kScreenCaptureStoppedText));
  return health;
}

// A screen capture whose source never delivers: its health is the case's.
std::shared_ptr<video::ScreenCapture> screen_share_with(Capture capture) {
  // The empty result carries no frame, so the running capture has nothing to deliver that could
  // make a stalled case look healthy.
  struct Silent : video::ScreenSource {
    video::CaptureResult capture() override { return {}; }
  };
  auto started = video::start_screen_capture(ShareFrameRate::Fps15, ShareResolution::Native,
                                             [](const video::CaptureStopFlag&) -> Result<std::unique_ptr<video::ScreenSource>> {
                                               // The lambda spells out its return type because the
                                               // body alone would deduce a unique_ptr to Silent,
                                               // not the Result around a ScreenSource pointer that
                                               // is returned here.
                                               return std::make_unique<Silent>();
                                             });
  // GoogleTest's fatal ASSERT macros need a function that returns void, so a failed start is
  // passed on as null and the calling test asserts on it.
  if (!started) return nullptr;
  (*started)->health = capture_health(capture);
  return *started;
}

// The snapshot's media problem: what the call's media find wrong (the engine's own problem, then a
// camera's stall text, then a screen share's, then the media error), else the call's message (a
// lost call's reason), with or without an adapter.
TEST(CallController, TheMediaProblemIsTheMediasOwnElseTheCallMessage) {
  struct Case {
    const char* what;
    bool adapter;
    std::optional<std::string> engine_problem;
    std::optional<std::string> media_error;
    std::optional<std::string> message;
    std::optional<std::string> shown;
    // The two captures come last and have defaults, so rows that need neither can simply stop
    // after the expected text.
    Capture camera = Capture::None;
    Capture share = Capture::None;
  };
  // This text and the next two are fed in, as the engine's problem, the media error and the call
  // message, and must come out unchanged.
  const std::string stopped = "Speaker stream stopped: gone. Reconnect the device or choose another output.";
  const std::string stalled = "Camera capture stalled";
  const std::string lost = "Element Call media connection was lost";
  // Unlike the texts above, this one and the share's are fed in nowhere: they must be produced
  // from the health of a stalled capture, and they differ only in the name they start with.
  const std::string camera_stalled =
      "Camera is not delivering frames. Check the device, capture permission or selected window, then turn it on again.";
  const std::string share_stalled =
      "Screen share is not delivering frames. Check the device, capture permission or selected window, then turn it on again.";
  const std::string share_failed(video::kScreenCaptureStoppedText);
  // Rows with several problems fix the order of precedence. In "a stalled camera before a failed
  // share" the engine has none, the camera is stalled, the share has failed and a media error is
  // set: the camera's text wins over the other two.
  for (const Case& c : {Case{"nothing", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                        Case{"the engine's", true, stopped, std::nullopt, std::nullopt, stopped},
                        Case{"the engine's before the media error", true, stopped, stalled, lost, stopped},
                        Case{"the media error before the message", true, std::nullopt, stalled, lost, stalled},
                        Case{"the message alone", true, std::nullopt, std::nullopt, lost, lost},
                        Case{"no adapter", false, std::nullopt, std::nullopt, lost, lost},
                        Case{"a stalled camera", true, std::nullopt, std::nullopt, lost, camera_stalled, Capture::Stalled},
                        Case{"the engine's before a stalled camera", true, stopped, std::nullopt, std::nullopt, stopped, Capture::Stalled},
                        Case{"a stalled camera before a failed share", true, std::nullopt, stalled, std::nullopt, camera_stalled,
                             Capture::Stalled, Capture::Failed},
                        Case{"a failed share before the media error", true, std::nullopt, stalled, lost, share_failed,
                             Capture::Delivering, Capture::Failed},
                        Case{"a stalled share", true, std::nullopt, std::nullopt, std::nullopt, share_stalled, Capture::None,
                             Capture::Stalled},
                        Case{"captures delivering", true, std::nullopt, std::nullopt, lost, lost, Capture::Delivering,
                             Capture::Delivering}}) {
    CallController controller;
    if (c.adapter) {
      auto media = std::make_shared<CallMedia>();
      media->call_engine = std::make_unique<audio::AudioEngine>();
      media->call_engine->output_problem = c.engine_problem;
      media->media_error = c.media_error;
      // None leaves the pointer null, which stands for no camera at all. That differs from
      // Delivering, where a camera exists and its health gives no problem.
      if (c.camera != Capture::None) {
        media->camera = std::make_shared<video::CameraStream>();
        media->camera->health = capture_health(c.camera);
      }
      if (c.share != Capture::None) {
        media->screen_share = screen_share_with(c.share);
        ASSERT_TRUE(media->screen_share) << c.what;
      }
      controller.install_adapter(std::make_shared<MediaCallAdapter>(media, [] { return true; }));
    }
    controller.with_state([&](CallState& s) {
      s.call_message = c.message;
      return 0;
    });
    // No call room is set in any row, so the problem is also reported outside a connected call.
    // That is what lets the reason for a lost call remain visible.
    EXPECT_EQ(controller.snapshot_call_state().media_problem, c.shown) << c.what;
  }
}

// What the snapshot counts as muted and as a starting share: the microphone is off while muted,
// deafened or held by the microphone test; a share is starting only in a connected call.
TEST(CallController, TheSnapshotMutesForTheMicrophoneTestAndStartsAShareOnlyWhenConnected) {
  struct Case {
    const char* what;
    CallPhase phase;
    bool muted, deafened, test, starting;
    bool shown_muted, shown_starting;
  };
  const Case cases[] = {
      {"nothing", CallPhase::Connected, false, false, false, false, false, false},
      {"muted", CallPhase::Connected, true, false, false, false, true, false},
      {"deafened", CallPhase::Connected, false, true, false, false, true, false},
      {"the microphone test", CallPhase::Connected, false, false, true, false, true, false},
      {"the microphone test outside a call", CallPhase::Idle, false, false, true, false, true, false},
      {"a share starting", CallPhase::Connected, false, false, false, true, false, true},
      {"a share starting while connecting", CallPhase::Connecting, false, false, false, true, false, false},
      {"a share starting after the call", CallPhase::Idle, false, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    CallController controller;
    controller.set_call_room_for_test(lounge_room, c.phase);
    // Writing the fields directly sets up each row without going through the toggles or the phase
    // checks of the controller's setters, so only the snapshot's own rules are tested.
    controller.with_state([&](CallState& s) {
      s.local_audio.muted = c.muted;
      s.local_audio.deafened = c.deafened;
      s.local_audio.microphone_test_active = c.test;
      s.screen_share_starting = c.starting;
      return 0;
    });
    const CallSnapshot snapshot = controller.snapshot_call_state();
    EXPECT_EQ(snapshot.effective_mute, c.shown_muted) << c.what;
    EXPECT_EQ(snapshot.screen_share_starting, c.shown_starting) << c.what;
  }
}

TEST(CallController, ACallNoticeRingsOutsideVoiceChannelsAndTheCurrentCall) {
  struct Case {
    const char* what;
    RoomKind kind;
    IncomingCallNotice notice;
    bool in_this_call;
    std::optional<IncomingCall> stored;  // received_at aside
  };
  // Builds the expected call from the parts that vary. The second field stays "Bob" even for
  // Carol's ring, so it is not the caller; the third is the caller's name from the member list, or
  // the user id when the list lacks them. The empty braces are received_at.
  const auto call = [](std::string caller, bool ring, bool video, bool direct) {
    return IncomingCall{"!chat:example.org", "Bob", std::move(caller), "$notice", {}, 4'000'000'000'000, ring, video, direct};
  };
  const Case cases[] = {
      {"a direct chat's ring", RoomKind::Direct, ring_from("@bob:example.org"), false, call("Bob", true, false, true)},
      {"a video call in a channel", RoomKind::Text, ring_from("@bob:example.org", "ring", true), false,
       call("Bob", true, true, false)},
      {"an announcement", RoomKind::Direct, ring_from("@bob:example.org", "notification"), false, call("Bob", false, false, true)},
      {"a caller outside the member list", RoomKind::Direct, ring_from("@carol:example.org"), false,
       call("@carol:example.org", true, false, true)},
      {"a voice channel", RoomKind::Voice, ring_from("@bob:example.org"), false, std::nullopt},
      {"the call the user is in", RoomKind::Direct, ring_from("@bob:example.org"), true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallController controller;
    // The same room id as in the notice, in a connected call, is what makes this the call the user
    // is in.
    if (c.in_this_call) controller.set_call_room_for_test(std::pair{std::string("!chat:example.org"), std::string("Bob")}, CallPhase::Connected);
    EXPECT_EQ(controller.set_incoming_call(c.notice, chat_with_bob(c.kind), "Bob"), c.stored.has_value());
    std::optional<IncomingCall> stored = controller.snapshot_call_state().incoming_call;
    // The return value and the snapshot must agree. Rows that expect nothing, the voice channel
    // and the current call, end here.
    ASSERT_EQ(stored.has_value(), c.stored.has_value());
    if (!stored) continue;
    // The time of arrival comes from the clock and cannot be predicted, so it is blanked to match
    // the rows before the whole struct is compared.
    stored->received_at = {};
    EXPECT_EQ(*stored, *c.stored);
    // This covers the announcement as well: its own ring flag is false, yet the snapshot still
    // reports a ringing call.
    EXPECT_TRUE(controller.snapshot_call_state().ringing_incoming_call);
  }
}

TEST(CallController, ARingEndsWhenItIsOverOrItsCallEmptiedForTheGracePeriod) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::uint64_t now_ms;
    std::uint64_t participants;
    std::chrono::seconds grace;
    bool ended;
  };
  const std::uint64_t expires = 4'000'000'000'000;
  // The first row passes a time equal to the expiry, so that moment already counts as over, even
  // with two participants and an hour of grace left. The others stay one millisecond short of it,
  // leaving only the participants and the grace to decide. A grace of zero has run out at once, so
  // no row needs to wait.
  const Case cases[] = {
      {"past its expiry", expires, 2, 3600s, true},
      {"nobody in the call, within the grace", expires - 1, 0, 3600s, false},
      {"nobody in the call, after the grace", expires - 1, 0, 0s, true},
      {"the caller still in the call", expires - 1, 2, 0s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallController controller;
    ASSERT_TRUE(controller.set_incoming_call(ring_from("@bob:example.org"), chat_with_bob(), "Bob"));
    EXPECT_EQ(controller.expire_incoming_call(c.now_ms, c.participants, c.grace), c.ended);
    EXPECT_EQ(controller.snapshot_call_state().incoming_call.has_value(), !c.ended);
  }
  CallController idle;
  EXPECT_FALSE(idle.expire_incoming_call(expires, 0, 0s)) << "nothing rings";
}

TEST(CallController, TheRingCueRepeatsAfterTwoPointTwoSecondsOnlyWhileItRingsAndIsSwitchedOn) {
  using namespace std::chrono_literals;
  CallController controller;
  auto adapter = std::make_shared<RecordingAdapter>();
  controller.install_adapter(adapter);
  const auto start = std::chrono::steady_clock::now();
  controller.ring_if_due(start);
  EXPECT_EQ(adapter->rings, 0) << "nothing rings yet";
  ASSERT_TRUE(controller.set_incoming_call(ring_from("@bob:example.org"), chat_with_bob(), "Bob"));
  // Taken after the ring arrived, so no time passed below lies before it. The controller is given
  // its times as arguments, which lets the test step through seconds without sleeping.
  const auto rang = std::chrono::steady_clock::now();
  controller.ring_if_due(rang);
  EXPECT_EQ(adapter->rings, 1) << "the first pass after the ring came";
  // These two passes come too early and must not restart the interval either: the cue at exactly
  // 2200 ms is still due, counted from the last one that sounded.
  controller.ring_if_due(rang + 1s);
  controller.ring_if_due(rang + 2s);
  EXPECT_EQ(adapter->rings, 1) << "not before 2.2 seconds";
  controller.ring_if_due(rang + 2200ms);
  EXPECT_EQ(adapter->rings, 2);
  // Switched off it stays silent but keeps ringing on screen.
  SoundSwitches quiet;
  quiet.incoming_calls = false;
  controller.set_call_sound_switches(quiet);
  // 4400 ms is a full 2200 after the second cue, so a cue is due and only the switch can be what
  // keeps it silent.
  controller.ring_if_due(rang + 4400ms);
  EXPECT_EQ(adapter->rings, 2);
  EXPECT_TRUE(controller.snapshot_call_state().incoming_call);
  // Switched on again so that the silence at 10 seconds, long after the next cue was due, can come
  // only from the call having been answered.
  controller.set_call_sound_switches(SoundSwitches{});
  // Answered: the ring is taken and sounds no more.
  EXPECT_EQ(accept_incoming_call(controller), "!chat:example.org");
  EXPECT_FALSE(controller.snapshot_call_state().incoming_call);
  controller.ring_if_due(rang + 10s);
  EXPECT_EQ(adapter->rings, 2);
  EXPECT_EQ(accept_incoming_call(controller), std::nullopt) << "answering a call that rang out does nothing";
}

TEST(CallController, DecliningHandsTheCallToTheAdapterOnceAndWithoutOneSendsNothing) {
  auto controller = std::make_shared<CallController>();
  auto adapter = std::make_shared<RecordingAdapter>();
  controller->install_adapter(adapter);
  ASSERT_TRUE(controller->set_incoming_call(ring_from("@bob:example.org"), chat_with_bob(), "Bob"));
  // The checks follow directly, without waiting on the task: by the time it is returned, the
  // adapter must have the call and the ring must be gone from the state.
  auto declining = decline_incoming_call(controller);
  ASSERT_EQ(adapter->declined.size(), 1u);
  EXPECT_EQ(adapter->declined[0].notification_event_id, "$notice");
  EXPECT_TRUE(adapter->declined[0].direct);
  EXPECT_FALSE(controller->snapshot_call_state().incoming_call);
  // The first decline took the ring out of the state, so this one finds nothing to hand over and
  // the count stays at 1.
  auto again = decline_incoming_call(controller);
  EXPECT_EQ(adapter->declined.size(), 1u) << "nothing rings any more";

  auto alone = std::make_shared<CallController>();
  ASSERT_TRUE(alone->set_incoming_call(ring_from("@bob:example.org"), chat_with_bob(), "Bob"));
  auto quiet = decline_incoming_call(alone);
  EXPECT_FALSE(alone->snapshot_call_state().incoming_call) << "the ring ends locally";
}

TEST(CallController, SigningOutEndsTheRing) {
  auto controller = std::make_shared<CallController>();
  ASSERT_TRUE(controller->set_incoming_call(ring_from("@bob:example.org"), chat_with_bob(), "Bob"));
  // No adapter is installed and the task is not awaited, so the ring has to end in the part of the
  // sign-out that runs before the call returns.
  auto disconnecting = disconnect_call_session(controller);
  EXPECT_FALSE(controller->snapshot_call_state().incoming_call);
}

}  // namespace
}  // namespace tovren
