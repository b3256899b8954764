// The resampler across chunk boundaries and rates, and the output mixer's queues and gains.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "audio/mixer.h"
#include "audio/resampler.h"
#include "tone.h"

using namespace tovren::audio;

TEST(Resampler, EqualRatesPassTheInputThroughAndKeepNoState) {
  LinearResampler r(48000, 48000);
  const std::vector<float> in = {0.1f, -0.2f, 0.3f};
  EXPECT_EQ(resample_linear(r, in), in);
  EXPECT_TRUE(r.buffer.empty());
  EXPECT_EQ(r.position, 0.0);
}

TEST(Resampler, ChunkedStreamMatchesTheUnbrokenOneAtEveryRate) {
  struct Case { std::uint32_t in, out; std::size_t chunk; };
  for (const Case c : {Case{48000, 44100, 480}, Case{44100, 48000, 441}, Case{16000, 48000, 7},
                       Case{96000, 48000, 333}, Case{192000, 48000, 480}, Case{48000, 8000, 100}}) {
    SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
    const auto input = test::sine(440.0, c.in, c.in / 2, 0.5f);
    LinearResampler whole(c.in, c.out), parts(c.in, c.out);
    const auto expected = resample_linear(whole, input);
    std::vector<float> got;
    for (std::size_t at = 0; at < input.size(); at += c.chunk) {
      const auto n = std::min(c.chunk, input.size() - at);
      auto out = resample_linear(parts, std::span<const float>(input).subspan(at, n));
      got.insert(got.end(), out.begin(), out.end());
    }
    ASSERT_NEAR(static_cast<double>(got.size()), static_cast<double>(expected.size()), 1.0);
    for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i) ASSERT_NEAR(got[i], expected[i], 1e-4) << i;
    // Half a second of input gives half a second of output, and the tone keeps its pitch.
    EXPECT_NEAR(static_cast<double>(got.size()), c.out / 2.0, 2.0);
    EXPECT_NEAR(test::frequency(got, c.out), 440.0, 3.0);
    EXPECT_EQ(got.front(), input.front());
  }
}

TEST(Resampler, FirstSingleSampleIsKeptUntilItsNeighbourArrives) {
  LinearResampler r(44100, 48000);
  const std::vector<float> one = {0.25f};
  EXPECT_TRUE(resample_linear(r, one).empty());
  EXPECT_EQ(r.buffer.size(), 1u);
}

namespace {

std::size_t queued(const MixerHandle& h, std::uint64_t id) {
  std::lock_guard lock(h.mixer->mutex);
  auto it = h.mixer->state.streams.find(id);
  return it == h.mixer->state.streams.end() ? 0 : it->second.size();
}

float mix_one(const MixerHandle& h) {
  std::lock_guard lock(h.mixer->mutex);
  return mix_next_sample(h.mixer->state, h.playback_enabled->load());
}

}  // namespace

TEST(OutputMixer, EmptyMixerPlaysSilenceAndAStreamKeepsOnlyTheNewestSecond) {
  MixerHandle h;
  EXPECT_EQ(mix_one(h), 0.0f);
  auto stream = register_playback_stream(h, "@a:x");
  std::vector<float> samples(72000);
  std::iota(samples.begin(), samples.end(), 0.0f);
  for (auto& s : samples) s /= 100000.0f;
  queue_playback_samples(*stream, samples);
  EXPECT_EQ(queued(h, stream->id()), 48000u);
  EXPECT_FLOAT_EQ(mix_one(h), samples[24000]);  // the oldest half second was dropped
  const auto id = stream->id();
  stream.reset();
  EXPECT_EQ(queued(h, id), 0u);
  EXPECT_TRUE(h.mixer->state.stream_identities.empty());
}

TEST(OutputMixer, CuesQueueUpWhileAToneReplacesTheToneBeforeIt) {
  MixerHandle h;
  queue_cue_samples(h, std::vector<float>(100, 0.1f));
  queue_cue_samples(h, std::vector<float>(50, 0.2f));
  EXPECT_EQ(h.mixer->state.cue_queue.size(), 150u);
  queue_sound_cue(h, std::vector<float>(100, 0.3f));
  queue_sound_cue(h, std::vector<float>(40, 0.4f));
  EXPECT_EQ(h.mixer->state.tone_slot.size(), 40u);
  EXPECT_FLOAT_EQ(mix_one(h), 0.1f + 0.4f);
  queue_cue_samples(h, std::vector<float>(3 * 48000, 0.1f));
  EXPECT_EQ(h.mixer->state.cue_queue.size(), 2u * 48000u);  // at most two seconds
}

TEST(OutputMixer, ParticipantGainsFollowTheIdentityThenItsUserPart) {
  struct Case { const char* identity; std::vector<std::pair<std::string, std::uint16_t>> gains; float expected; };
  const Case cases[] = {
      {"A:B:C", {{"A:B", 50}}, 0.5f},
      {"A:B:C", {{"A", 50}}, 1.0f},
      {"A:B:C", {{"A:B", 50}, {"A:B:C", 150}}, 1.5f},
      {"", {{"", 30}}, 0.3f},
      {"", {}, 1.0f},
      {"@u:x:DEV", {{"@u:x", 250}}, 2.0f},  // gains stop at 200 %
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity);
    MixerHandle h;
    for (const auto& [name, percent] : c.gains) set_participant_gain(h, name, percent);
    auto s = register_playback_stream(h, c.identity);
    queue_playback_samples(*s, std::vector<float>(10, 0.4f));
    EXPECT_NEAR(mix_one(h), std::min(0.4f * c.expected, 1.0f), 1e-6);
  }
}

TEST(OutputMixer, MasterGainClampsAndDeafenedPlaybackStillConsumes) {
  MixerHandle h;
  auto a = register_playback_stream(h, "a");
  auto b = register_playback_stream(h, "b");
  queue_playback_samples(*a, std::vector<float>(10, 1.0f));
  queue_playback_samples(*b, std::vector<float>(10, 1.0f));
  set_output_volume_percent(h, 200);
  EXPECT_EQ(mix_one(h), 1.0f);
  h.playback_enabled->store(false);
  queue_cue_samples(h, std::vector<float>(1, 0.25f));
  EXPECT_FLOAT_EQ(mix_one(h), 0.5f);  // the cue is heard while deafened, the streams are not
  EXPECT_EQ(queued(h, a->id()), 8u);
  set_playback_enabled(h, false);
  EXPECT_EQ(queued(h, a->id()), 0u);
}

TEST(OutputMixer, AStreamFollowsAChangedOutputRate) {
  MixerHandle h;
  auto s = register_playback_stream(h, "a");
  {
    std::lock_guard lock(h.mixer->mutex);
    h.mixer->state.output_rate = 44100;
  }
  queue_playback_samples(*s, test::sine(440.0, 48000, 4800, 0.5f));
  EXPECT_NEAR(static_cast<double>(queued(h, s->id())), 4410.0, 2.0);
}
