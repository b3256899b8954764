// The capture and render callbacks over real processing, without a device.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/callbacks.h"
#include "tone.h"

using namespace tovren::audio;
using clock_type = std::chrono::steady_clock;

namespace {

// Wires a capture context to a voice activity detector: the callback under test sends blocks
// through the detector's sender, and drain() reads them back through the listener.
struct CaptureRig {
  tovren::VoiceActivityDetector capture;
  // Copied from capture, so it must stay declared after it.
  tovren::VoiceActivityDetector listener = tovren::copy_voice_activity_detector(capture);
  CaptureContext context;

  explicit CaptureRig(std::uint32_t rate, std::uint16_t channels, tovren::MediaPreferences prefs = {}) {
    context.resampler = LinearResampler(rate, kInternalRate);
    // Without this the callback would send nothing and drop its pending samples.
    context.health.active->store(true);
    context.sender = capture.sender;
    // The cells are shared with the detector, so a level written by the callback can be read
    // through capture.
    context.cells = capture.cells;
    context.gain = std::make_shared<std::atomic<float>>(1.0f);
    context.processor = make_audio_processor(prefs);
    context.channels = channels;
  }

  // Collects the queued blocks and stops at the first answer of another kind.
  std::vector<CaptureBlock> drain() {
    std::vector<CaptureBlock> blocks;
    for (;;) {
      auto next = tovren::next_capture_block(listener, clock_type::now());
      if (next.kind != tovren::NextCaptureBlock::Kind::Block) return blocks;
      blocks.push_back(std::move(next.block));
    }
  }
};

// Both times are practically the same, so the latency comes out as zero.
CallbackInfo now_info() { return {clock_type::now(), clock_type::now()}; }

}  // namespace

TEST(CaptureCallback, A44100HzStereoMicrophoneBecomesWhole48000HzFrames) {
  CaptureRig rig(44100, 2);
  // One second of sound. Both channels get the same value, so the downmix gives the mono tone
  // back.
  const auto mono = test::sine(440.0, 44100, 44100, 0.5f);
  std::vector<std::int16_t> stereo;
  for (float s : mono) {
    stereo.push_back(SampleTraits<SampleType::I16>::from_float(s));
    stereo.push_back(SampleTraits<SampleType::I16>::from_float(s));
  }
  std::size_t total = 0;
  std::vector<float> joined;
  // 882 values are 441 stereo frames, and 88200 values make exactly 100 such buffers, so subspan
  // never runs past the end.
  for (std::size_t at = 0; at < stereo.size(); at += 882) {  // 10 ms buffers of the device
    capture_callback<SampleType::I16>(rig.context, std::span<const std::int16_t>(stereo).subspan(at, 882), now_info());
    for (auto& b : rig.drain()) {
      EXPECT_EQ(b.size() % kFrameSamples, 0u);
      total += b.size();
      joined.insert(joined.end(), b.begin(), b.end());
    }
  }
  // One second at 44100 Hz becomes 48000 samples, give or take one for the resampler's edge. What
  // is not yet a whole frame waits in pending and has to be counted.
  EXPECT_NEAR(static_cast<double>(total + rig.context.pending.size()), 48000.0, 1.0);
  EXPECT_LT(rig.context.pending.size(), kFrameSamples);
  EXPECT_NEAR(test::frequency(joined, 48000), 440.0, 1.0);
  // The RMS of a sine is its peak divided by the square root of 2, here about 0.354.
  EXPECT_NEAR(test::rms(joined), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(CaptureCallback, SendsWholeFramesKeepsTheRestAndAppliesGainAndLevel) {
  CaptureRig rig(48000, 1);
  std::vector<float> square(1000);
  // The sign flips every 24 samples, a 1000 Hz square wave. With a gain of 2, 0.9 becomes 1.8 and
  // has to be clipped to 1.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 24) % 2 ? 0.9f : -0.9f;
  rig.context.gain->store(2.0f);
  capture_callback<SampleType::F32>(rig.context, square, now_info());
  auto blocks = rig.drain();
  // 1000 samples are two frames of 480 and 40 left over. The whole frames go out together as one
  // block.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size(), 960u);
  EXPECT_EQ(rig.context.pending.size(), 40u);
  EXPECT_TRUE(std::all_of(blocks[0].begin(), blocks[0].end(), [](float s) { return s == 1.0f || s == -1.0f; }));
  // The level includes the gain and is capped: 1.0, neither 0.9 nor 1.8.
  EXPECT_FLOAT_EQ(rig.capture.cells->input_level.load(), 1.0f);
}

TEST(CaptureCallback, AnInactiveStreamSendsNothingButRecordsItsCallback) {
  CaptureRig rig(48000, 1);
  rig.context.health.active->store(false);
  // Leftovers from before the pause must be dropped, or old sound would lead the first block after
  // it.
  rig.context.pending.assign(100, 0.5f);
  // last_callback_ms counts from this start, so moving it back three seconds makes the recorded
  // value at least 3000.
  rig.context.health.start = clock_type::now() - std::chrono::seconds(3);
  capture_callback<SampleType::F32>(rig.context, std::vector<float>(960, 0.5f), now_info());
  EXPECT_TRUE(rig.drain().empty());
  EXPECT_TRUE(rig.context.pending.empty());
  EXPECT_GE(rig.context.health.last_callback_ms->load(), 3000u);
}

TEST(CaptureCallback, WithProcessingOffTheSamplesPassUntouched) {
  CaptureRig rig(48000, 1);
  const auto tone = test::sine(1000.0, 48000, 480, 0.3f);
  capture_callback<SampleType::F32>(rig.context, tone, now_info());
  auto blocks = rig.drain();
  ASSERT_EQ(blocks.size(), 1u);
  // Exact equality holds because the rate is unchanged, the gain is 1, there is one channel and
  // processing is off.
  EXPECT_EQ(blocks[0], tone);
}

TEST(AudioProcessing, RejectsPartialFramesAndProcessesWholeOnes) {
  tovren::MediaPreferences prefs;
  prefs.noise_suppression_opt_in = true;
  auto processor = make_audio_processor(prefs);
  // An empty block is refused just like one of 500 samples, which is one frame and 20 extra.
  for (std::size_t n : {0u, 500u}) {
    std::vector<float> samples(n, 0.1f);
    auto status = process_capture_block(*processor, samples, 0);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text, "Audio processing requires complete 10 ms frames");
  }
  std::vector<float> two = test::sine(300.0, 48000, 960, 0.5f);
  EXPECT_TRUE(process_capture_block(*processor, two, 0));
  // The length is checked even though echo cancellation is off for this processor.
  EXPECT_EQ(process_render_reference(*processor, std::vector<float>(100)).error().text,
            "Echo reference requires complete 10 ms frames");
  EXPECT_TRUE(process_render_reference(*processor, std::vector<float>(480)));  // ignored: echo cancellation is off
}

TEST(AudioProcessing, EchoCancellationRemovesThePlayedSignalFromTheMicrophone) {
  tovren::MediaPreferences prefs;
  prefs.echo_cancellation_opt_in = true;
  auto processor = make_audio_processor(prefs);
  // Noise-like far-end speech played and heard back by the microphone at half level, 20 ms later.
  std::vector<float> far(48000 * 4);
  std::uint32_t seed = 7;
  for (auto& s : far) {
    // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same noise on every run.
    // The upper 24 bits divided by 2^24 lie in [0, 1), so the samples lie in [-0.3, 0.3).
    seed = seed * 1664525u + 1013904223u;
    s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.6f;
  }
  double before = 0.0, after = 0.0;
  for (std::size_t at = 0; at + kFrameSamples <= far.size(); at += kFrameSamples) {
    std::span<const float> played(far.data() + at, kFrameSamples);
    // The played frame goes in before the microphone frame, so the canceller knows a sound before
    // its echo arrives.
    ASSERT_TRUE(process_render_reference(*processor, played));
    std::vector<float> mic(kFrameSamples, 0.0f);
    // The echo lags by 960 samples, which is 20 ms. The test on at + i keeps the unsigned index
    // from wrapping below zero.
    for (std::size_t i = 0; i < kFrameSamples; ++i)
      if (at + i >= 960) mic[i] = 0.5f * far[at + i - 960];
    // Only the last 100 frames are measured, after three seconds in which the canceller can adapt.
    const bool last_second = at >= far.size() - 48000;
    if (last_second) before += test::rms(mic);
    // The block is processed in place, so the level before it has to be taken first.
    ASSERT_TRUE(process_capture_block(*processor, mic, 20));
    if (last_second) after += test::rms(mic);
  }
  EXPECT_LT(after, before * 0.3);
}

TEST(RenderCallback, InactiveStreamsWriteEachTypesSilence) {
  // health.active keeps its default, which is inactive.
  RenderContext ctx;
  ctx.processor = make_audio_processor({});
  ctx.channels = 2;
  ctx.pending_reference.assign(10, 0.1f);
  // Filled with 1 so that a value left unwritten would show. Silence for unsigned types is the
  // middle of the range, not 0.
  std::vector<std::uint8_t> u8(6, 1);
  render_callback<SampleType::U8>(ctx, u8, now_info());
  EXPECT_EQ(u8, std::vector<std::uint8_t>(6, 128));
  std::vector<std::uint16_t> u16(6, 1);
  render_callback<SampleType::U16>(ctx, u16, now_info());
  EXPECT_EQ(u16, std::vector<std::uint16_t>(6, 32768));
  std::vector<std::uint32_t> u32(6, 1);
  render_callback<SampleType::U32>(ctx, u32, now_info());
  EXPECT_EQ(u32, std::vector<std::uint32_t>(6, 2147483648u));
  EXPECT_TRUE(ctx.pending_reference.empty());
}

TEST(RenderCallback, WritesTheMixIntoEveryChannelIncludingAPartialLastFrame) {
  RenderContext ctx;
  ctx.processor = make_audio_processor({});
  ctx.health.active->store(true);
  ctx.channels = 2;
  ctx.resampler = LinearResampler(48000, 48000);
  queue_cue_samples(ctx.mixer, std::vector<float>{0.5f, -0.25f, 0.125f});
  // Five values for two channels are two whole frames and half a third, so the third cue sample
  // reaches the first channel only.
  std::vector<std::int16_t> buffer(5, 7);
  const auto at = clock_type::now();
  render_callback<SampleType::I16>(ctx, buffer, CallbackInfo{at, at + std::chrono::milliseconds(1500)});
  // Samples are scaled by 32768: 0.5 gives 16384, -0.25 gives -8192 and 0.125 gives 4096.
  EXPECT_EQ(buffer, (std::vector<std::int16_t>{16384, 16384, -8192, -8192, 4096}));
  EXPECT_EQ(ctx.pending_reference.size(), 3u);  // one reference value per frame, short of a whole frame
  // The buffer plays 1500 ms after the callback, and the delay is capped at 1000.
  EXPECT_EQ(ctx.processor->render_delay_ms.load(), 1000u);
}

TEST(Latency, IsWholeMillisecondsClampedToOneSecond) {
  const auto t = clock_type::now();
  // A time in the past gives 0 instead of wrapping to a huge unsigned number; below, 12.9 ms is
  // cut to 12, not rounded.
  EXPECT_EQ(latency_ms(t, t - std::chrono::milliseconds(5)), 0u);
  EXPECT_EQ(latency_ms(t, t + std::chrono::microseconds(12900)), 12u);
  EXPECT_EQ(latency_ms(t, t + std::chrono::hours(2)), 1000u);
}
