// The call controller: what it hands the session's call adapter, and what its snapshot says.
#include "call/call_controller.h"

#include <gtest/gtest.h>

namespace tovren {
namespace {

struct RecordingAdapter : CallAdapter {
  std::vector<LocalAudioState> applied;
  std::vector<bool> tones;
  void apply_local_audio_state(const LocalAudioState& state) override { applied.push_back(state); }
  void play_push_to_talk_tone(bool pressed) override { tones.push_back(pressed); }
};

const std::pair<std::string, std::string> lounge{"!lounge:example.org", "Lounge"};

TEST(CallController, WithoutAnAdapterNothingReachesTheCallAndTheReasonIsNamed) {
  CallController controller;
  auto adapter = controller.adapter();
  ASSERT_FALSE(adapter);
  EXPECT_EQ(adapter.error().full_text(), "call session is not connected to Matrix");
  controller.set_call_room_for_test(lounge, CallPhase::Connected);
  controller.set_push_to_talk_held(true);
  controller.play_push_to_talk_tone(true);
  EXPECT_TRUE(controller.local_audio_state().push_to_talk_held);  // kept for the adapter that comes later
}

TEST(CallController, PushToTalkIsHeldAndTonedOnlyInAConnectedCall) {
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
    controller.set_call_room_for_test(lounge, c.phase);
    controller.set_push_to_talk_held(true);
    controller.play_push_to_talk_tone(true);
    EXPECT_EQ(controller.local_audio_state().push_to_talk_held, c.held) << c.what;
    EXPECT_EQ(controller.snapshot_call_state().push_to_talk_held, c.held) << c.what;
    ASSERT_EQ(adapter->applied.size(), c.held ? 1u : 0u) << c.what;
    if (c.held) EXPECT_TRUE(adapter->applied.back().push_to_talk_held) << c.what;
    EXPECT_EQ(adapter->tones, c.toned ? std::vector<bool>{true} : std::vector<bool>{}) << c.what;
  }
}

TEST(CallController, TheVoiceModeReachesTheAdapterAndTheSnapshotSaysWhoTransmits) {
  CallController controller;
  auto adapter = std::make_shared<RecordingAdapter>();
  controller.install_adapter(adapter);
  controller.set_voice_input_mode(VoiceInputMode::VoiceActivity, 60, 20, 400);
  ASSERT_EQ(adapter->applied.size(), 1u);  // pushed even outside a call
  EXPECT_EQ(adapter->applied[0].voice_input_mode, VoiceInputMode::VoiceActivity);
  EXPECT_EQ(adapter->applied[0].activation_threshold, 60);
  EXPECT_EQ(adapter->applied[0].silence_threshold, 20);
  EXPECT_EQ(adapter->applied[0].hold_ms, 400u);

  controller.set_call_room_for_test(std::pair{lounge.first, std::string()}, CallPhase::Connected);
  CallSnapshot snapshot = controller.snapshot_call_state();
  EXPECT_EQ(snapshot.call_room_id, lounge.first);
  EXPECT_FALSE(snapshot.call_room_name);  // an empty name is no name
  EXPECT_FALSE(snapshot.push_to_talk_transmitting);  // voice activity decides, not the key

  controller.set_voice_input_mode(VoiceInputMode::PushToTalk, 60, 20, 400);
  EXPECT_EQ(controller.snapshot_call_state().push_to_talk_transmitting, false);
  controller.set_push_to_talk_held(true);
  EXPECT_EQ(controller.snapshot_call_state().push_to_talk_transmitting, true);

  controller.with_state([](CallState& s) { s.local_audio.deafened = true; });
  snapshot = controller.snapshot_call_state();
  EXPECT_TRUE(snapshot.effective_mute);  // deafened mutes too
  EXPECT_TRUE(snapshot.deafened);
}

}  // namespace
}  // namespace tovren
