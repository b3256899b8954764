// Call sounds and push-to-talk tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/cues.h"
#include "audio/engine.h"
#include "tone.h"

using namespace tovren::audio;

namespace {
// The largest absolute value, or 0 for an empty vector.
float peak(const std::vector<float>& s) {
  float p = 0.0f;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}
}  // namespace

TEST(SoundCues, LengthsPeaksAndPitchesOfEveryCue) {
  // Lengths are in samples at 48000 Hz, so 2880 is 60 ms and 4320 is 90 ms. A second length of 0
  // marks a cue of one note, whose f2 is not looked at.
  struct Case { CallSound sound; std::size_t first, second; double f1, f2; };
  const Case cases[] = {
      {CallSound::Join, 2880, 4320, 660, 880}, {CallSound::Leave, 2880, 4320, 880, 550},
      {CallSound::Mute, 3360, 0, 440, 0},      {CallSound::Unmute, 3360, 0, 740, 0},
      {CallSound::Deafen, 2400, 4320, 660, 440}, {CallSound::Undeafen, 2400, 4320, 440, 660},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sound));
    const auto s = tone_table_cue_samples(c.sound);
    ASSERT_EQ(s.size(), c.first + c.second);
    // Starting at zero avoids the click that a sudden jump would make.
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_LE(peak(s), 0.14f);
    EXPECT_GT(peak(s), 0.13f);
    // Each note is measured alone, within two percent, because it holds only a few dozen periods.
    EXPECT_NEAR(test::frequency(std::span(s).first(c.first), 48000), c.f1, c.f1 * 0.02);
    if (c.second) {
      EXPECT_EQ(s[c.first], 0.0f);  // each note starts from silence
      EXPECT_NEAR(test::frequency(std::span(s).subspan(c.first), 48000), c.f2, c.f2 * 0.02);
    }
  }
}

TEST(SoundCues, PushToTalkTonesSweepUpWhenPressedAndDownWhenReleased) {
  for (bool pressed : {true, false}) {
    const auto s = push_to_talk_tone_samples(pressed);
    ASSERT_EQ(s.size(), 3840u);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_LE(peak(s), 0.15f);
    // Two windows of 1000 samples, both clear of the ends of the 3840-sample tone, stand for its
    // early and late pitch.
    const double early = test::frequency(std::span(s).subspan(400, 1000), 48000);
    const double late = test::frequency(std::span(s).subspan(2400, 1000), 48000);
    // One comparison serves both tones: the pitch must rise when pressed and must not when
    // released.
    EXPECT_EQ(early < late, pressed);
  }
}

TEST(SoundCues, AnEngineWithoutAnOutputPlaysNothing) {
  AudioEngine engine;
  play_tone_table_cue(engine, CallSound::Mute);
  synth_push_to_talk_tone(engine, true);
  // Cues and the push-to-talk tone wait in different places of the mixer, so both are checked.
  EXPECT_TRUE(engine.mixer.mixer->state.cue_queue.empty());
  EXPECT_TRUE(engine.mixer.mixer->state.tone_slot.empty());
}

TEST(SoundCues, TheRingIsTwoRisingPairsWithAPauseBetween) {
  const auto s = notification_cue_samples(NotificationCue::Ring);
  // 200 ms and 120 ms at 48000 Hz; the whole ring is 4 * 9600 + 5760 = 44160 samples.
  constexpr std::size_t note = 9600, pause = 5760;
  ASSERT_EQ(s.size(), 4 * note + pause);
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_LE(peak(s), 0.12f);
  EXPECT_GT(peak(s), 0.11f);
  const double pitches[] = {784, 988};
  // The second pair starts after two notes and the pause, at sample 24960.
  for (std::size_t pair : {std::size_t{0}, 2 * note + pause})
    for (std::size_t k = 0; k < 2; ++k)
      EXPECT_NEAR(test::frequency(std::span(s).subspan(pair + k * note, note), 48000), pitches[k], pitches[k] * 0.02);
  const auto silence = std::span(s).subspan(2 * note, pause);
  EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float v) { return v == 0.0f; }));
  AudioEngine engine;
  play_notification_cue(engine, NotificationCue::Ring);
  EXPECT_TRUE(engine.mixer.mixer->state.cue_queue.empty()) << "an engine without an output plays nothing";
}
