// The resampler across chunk boundaries and rates, and the output mixer's queues and gains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "audio/callbacks.h"
#include "audio/mixer.h"
#include "audio/resampler.h"
#include "tone.h"

using namespace tovren::audio;
using clock_type = std::chrono::steady_clock;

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
  float sample = 0.0f;
  mix_block(h.mixer->state, h.playback_enabled->load(), std::span<float>(&sample, 1));
  return sample;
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

// The render callback mixes a whole device buffer at once: it must give what the same number of
// single samples would, queues running short, gains, deafening, cues and clamping included.
TEST(OutputMixer, ABlockMixesAsSampleBySampleDoes) {
  struct Case {
    const char* name;
    std::vector<std::size_t> stream_lengths;  // one stream each, named "@u:x:D<i>"
    std::vector<std::pair<std::string, std::uint16_t>> gains;
    std::size_t cue_length, tone_length;
    std::uint16_t volume;
    bool deafened;
    std::size_t frames;
  };
  const Case cases[] = {
      {"one stream, no gains", {480}, {}, 0, 0, 100, false, 240},
      {"streams running short", {100, 240, 0}, {}, 0, 0, 100, false, 240},
      {"identity and user gains", {300, 300}, {{"@u:x:D0", 50}, {"@u:x", 150}}, 0, 0, 100, false, 240},
      {"cue and tone shorter than the buffer", {240}, {}, 50, 120, 100, false, 240},
      {"deafened: the streams drain, the cue plays", {240, 500}, {{"@u:x", 30}}, 60, 0, 100, true, 240},
      {"loud and clamped", {240, 240}, {}, 240, 240, 200, false, 240},
      {"nothing queued", {}, {}, 0, 0, 100, false, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MixerHandle one, block;
    std::vector<std::unique_ptr<PlaybackStream>> streams;
    for (MixerHandle* h : {&one, &block}) {
      for (const auto& [name, percent] : c.gains) set_participant_gain(*h, name, percent);
      set_output_volume_percent(*h, c.volume);
      for (std::size_t i = 0; i < c.stream_lengths.size(); ++i) {
        streams.push_back(register_playback_stream(*h, "@u:x:D" + std::to_string(i)));
        std::vector<float> samples(c.stream_lengths[i]);
        for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = 0.6f * std::sin(0.05f * float(k + 13 * i));
        queue_playback_samples(*streams.back(), samples);
      }
      queue_cue_samples(*h, std::vector<float>(c.cue_length, 0.3f));
      queue_sound_cue(*h, std::vector<float>(c.tone_length, -0.2f));
    }
    std::vector<float> expected(c.frames), mixed(c.frames);
    {
      std::lock_guard lock(one.mixer->mutex);
      for (auto& v : expected) mix_block(one.mixer->state, !c.deafened, std::span<float>(&v, 1));
    }
    {
      std::lock_guard lock(block.mixer->mutex);
      mix_block(block.mixer->state, !c.deafened, mixed);
    }
    for (std::size_t i = 0; i < c.frames; ++i) ASSERT_FLOAT_EQ(mixed[i], expected[i]) << "frame " << i;
    std::lock_guard lock_one(one.mixer->mutex), lock_block(block.mixer->mutex);
    EXPECT_EQ(block.mixer->state.cue_queue, one.mixer->state.cue_queue);
    EXPECT_EQ(block.mixer->state.tone_slot, one.mixer->state.tone_slot);
    ASSERT_EQ(block.mixer->state.streams.size(), one.mixer->state.streams.size());
    for (auto a = one.mixer->state.streams.begin(), b = block.mixer->state.streams.begin();
         a != one.mixer->state.streams.end(); ++a, ++b)
      EXPECT_EQ(b->second, a->second);
  }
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

namespace {

// A remote stream fed 10 ms frames on its producer's clock and played by the render callback in
// 5 ms device buffers on the speaker's, in simulated time.
struct PlaybackRig {
  RenderContext ctx;
  std::unique_ptr<PlaybackStream> stream;
  std::vector<float> played;
  std::vector<std::size_t> left;  // what each buffer left in the stream's queue

  PlaybackRig() {
    ctx.processor = make_audio_processor({});
    ctx.health.active->store(true);
    ctx.resampler = LinearResampler(48000, 48000);
    stream = register_playback_stream(ctx.mixer, "@peer:x:DEV");
  }
  void produce(std::span<const float> frame) { queue_playback_samples(*stream, frame); }
  void render() {
    std::vector<float> buffer(240);
    render_callback<SampleType::F32>(ctx, buffer, CallbackInfo{clock_type::now(), clock_type::now()});
    played.insert(played.end(), buffer.begin(), buffer.end());
    left.push_back(queued(ctx.mixer, stream->id()));
  }
  // `ahead` samples of `tone` queued before the speaker starts, then the rest in 10 ms frames,
  // each followed by two device buffers; returns what was too short for a frame.
  std::size_t play_ahead_by(std::span<const float> tone, std::size_t ahead) {
    produce(tone.first(ahead));
    std::span<const float> rest = tone.subspan(ahead);
    while (rest.size() >= 480) {
      produce(rest.first(480));
      rest = rest.subspan(480);
      render();
      render();
    }
    return rest.size();
  }
  // The fewest samples left over the last `buffers` device buffers.
  std::size_t lowest_left(std::size_t buffers) const {
    return *std::min_element(left.end() - static_cast<std::ptrdiff_t>(buffers), left.end());
  }
};

// The mixer's least margin for a steady stream, in samples at 48 kHz.
const std::size_t margin_samples = static_cast<std::size_t>(kBacklogMargin.count()) * 48000 / 1'000'000;

float largest_step(std::span<const float> s) {
  float step = 0.0f;
  for (std::size_t i = 1; i < s.size(); ++i) step = std::max(step, std::abs(s[i] - s[i - 1]));
  return step;
}

}  // namespace

TEST(OutputMixerBacklog, AQueueWithinItsMarginIsPlayedSampleForSample) {
  // In step with the speaker, or ahead of it by up to the margin: nothing is cut.
  for (const std::size_t ahead : {std::size_t{0}, margin_samples / 2, margin_samples}) {
    SCOPED_TRACE(ahead);
    PlaybackRig rig;
    const auto tone = test::sine(440.0, 48000, 48000 * 3, 0.5f);
    const std::size_t unplayed = rig.play_ahead_by(tone, ahead);
    ASSERT_EQ(rig.played.size(), tone.size() - ahead - unplayed);
    for (std::size_t i = 0; i < rig.played.size(); ++i) ASSERT_EQ(rig.played[i], tone[i]) << i;
  }
}

// A steady producer ahead of the speaker by more than the margin: what it is ahead by beyond the
// margin is delay every remote sound waits through, so it is cut and the queue then holds the
// margin, no more, for as long as the stream stays steady, without a gap.
TEST(OutputMixerBacklog, ASteadyQueueAheadOfTheSpeakerIsHeldAtTheMargin) {
  for (const std::size_t ahead : {2 * margin_samples, std::size_t{480}, std::size_t{1440}}) {
    SCOPED_TRACE(ahead);
    PlaybackRig rig;
    const auto tone = test::sine(440.0, 48000, 48000 * 4, 0.5f);
    rig.play_ahead_by(tone, ahead);
    EXPECT_EQ(rig.lowest_left(200), margin_samples) << "the last second";
    std::lock_guard lock(rig.ctx.mixer.mixer->mutex);
    EXPECT_EQ(rig.ctx.mixer.mixer->state.playback_gaps, 0u);
  }
}

// The glitch count a benchmark reads: a playback queue that was flowing and could not fill a buffer
// counts once per gap, however long the gap lasts; a stream that has not started counts nothing.
TEST(OutputMixerBacklog, AGapIsCountedOnceWhenAFlowingQueueRunsShort) {
  PlaybackRig rig;
  const auto gaps = [&] {
    std::lock_guard lock(rig.ctx.mixer.mixer->mutex);
    return rig.ctx.mixer.mixer->state.playback_gaps;
  };
  const auto tone = test::sine(440.0, 48000, 480, 0.5f);
  for (int i = 0; i < 10; ++i) rig.render();  // nothing queued yet
  EXPECT_EQ(gaps(), 0u);
  for (const std::uint64_t expected : {1u, 2u}) {
    for (int i = 0; i < 50; ++i) {  // in step
      rig.produce(tone);
      rig.render();
      rig.render();
    }
    EXPECT_EQ(gaps(), expected - 1);
    for (int i = 0; i < 20; ++i) rig.render();  // the producer stalls for 50 ms
    EXPECT_EQ(gaps(), expected);
  }
}

TEST(OutputMixerBacklog, AStallsBacklogIsCutBackToTheMarginQuicklyInSilenceAndSmoothlyInSound) {
  struct Case { const char* name; float backlog_amplitude; std::size_t least_buffers_to_settle, most_buffers_to_settle; };
  // 100 ms of backlog, seen once a window of 100 buffers has passed: silence goes in one cut, a tone
  // at a quarter of each buffer at most (60 samples), some 70 buffers more.
  for (const Case c : {Case{"silence", 0.0f, 100, 100 + 4}, Case{"tone", 0.5f, 100 + 60, 100 + 90}}) {
    SCOPED_TRACE(c.name);
    PlaybackRig rig;
    const auto tone = test::sine(440.0, 48000, 48000 * 6, c.backlog_amplitude > 0 ? c.backlog_amplitude : 0.5f);
    auto frame = [&, at = std::size_t{0}](bool loud) mutable {
      std::vector<float> f(tone.begin() + static_cast<std::ptrdiff_t>(at), tone.begin() + static_cast<std::ptrdiff_t>(at + 480));
      if (!loud) std::fill(f.begin(), f.end(), 0.0f);
      at += 480;
      return f;
    };
    const bool loud_backlog = c.backlog_amplitude > 0;
    for (int i = 0; i < 100; ++i) {  // a second in step
      rig.produce(frame(loud_backlog));
      rig.render();
      rig.render();
    }
    for (int i = 0; i < 20; ++i) rig.render();  // the producer stalls for 100 ms: the speaker plays a gap
    for (int i = 0; i < 10; ++i) rig.produce(frame(loud_backlog));  // and then catches up at once
    const std::size_t after_burst = rig.left.size();
    const std::size_t played_before = rig.played.size();
    for (int i = 0; i < 300; ++i) {  // three seconds in step again
      rig.produce(frame(loud_backlog));
      rig.render();
      rig.render();
    }
    EXPECT_GE(rig.left[after_burst], 4800u) << "the burst queued 100 ms";
    // Settled: over the last window the queue never held more than the (widened) margin.
    EXPECT_LE(rig.lowest_left(100), 480u);
    std::size_t settled = after_burst;
    while (settled < rig.left.size() && rig.left[settled] > 480 + 480) ++settled;
    EXPECT_GE(settled - after_burst, c.least_buffers_to_settle);
    EXPECT_LE(settled - after_burst, c.most_buffers_to_settle);
    // The cuts leave no step in the tone much larger than its own slope (0.029 a sample at 440 Hz
    // and 0.5); a cut without its fade would leave steps of up to 1.
    if (loud_backlog) {
      EXPECT_LT(largest_step(std::span<const float>(rig.played).subspan(played_before)), 0.05f);
      EXPECT_NEAR(test::frequency(std::span<const float>(rig.played).subspan(played_before), 48000), 440.0, 15.0);
    }
  }
}
