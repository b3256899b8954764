// The transmit gate, the voice-activity detector and the capture broadcast they read.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio/voice.h"
#include "tone.h"

using tovren::VoiceActivityDetector;
using clock_type = std::chrono::steady_clock;

namespace {

// At 48,000 Hz, 480 samples last 10 ms, so the tests below count time in frames: 25 of them make
// the default 250 ms hold.
std::vector<float> frame_at(float level) { return std::vector<float>(480, level); }  // RMS equals the level

// Settings not named here keep their defaults, so the tests start from unmuted capture and the
// default levels and hold.
VoiceActivityDetector voice_activated() {
  VoiceActivityDetector d;
  tovren::apply_transmit_settings(d, {.voice_activation = true});
  return d;
}

}  // namespace

TEST(VoiceActivity, DefaultsStartOnALoudFrameAndStopAfterTheHold) {
  auto d = voice_activated();
  EXPECT_FLOAT_EQ(d.cells->activation_level.load(), 0.05f);
  EXPECT_FLOAT_EQ(d.cells->silence_level.load(), 0.035f);
  EXPECT_FALSE(update_voice_activity(d, frame_at(0.04f)));  // between the levels: never starts speech
  EXPECT_TRUE(update_voice_activity(d, frame_at(0.05f)));
  // 24 quiet frames are only 240 ms, still inside the hold, so speech goes on although 0.02 is
  // under the silence level.
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(update_voice_activity(d, frame_at(0.02f))) << i;
  EXPECT_FALSE(update_voice_activity(d, frame_at(0.02f)));  // the 25th quiet frame: 250 ms

  EXPECT_TRUE(update_voice_activity(d, frame_at(0.05f)));
  // A full second at 0.04, four times the hold: that is above the silence level of 0.035, so no
  // frame counts as quiet, even though it is too soft to start speech.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(update_voice_activity(d, frame_at(0.04f)));  // keeps speech going
}

TEST(VoiceActivity, SilenceHoldZeroAndEmptyFrames) {
  auto d = voice_activated();
  // Written straight into the cells, so the detector reads the new level on its next frame.
  d.cells->silence_level = 0.0f;
  EXPECT_TRUE(update_voice_activity(d, frame_at(0.5f)));
  EXPECT_TRUE(update_voice_activity(d, {}));  // nothing changes
  for (int i = 0; i < 24; ++i) update_voice_activity(d, frame_at(0.0f));
  // The comparison has to include equality: no RMS is below 0, so a strict one would never end
  // speech here.
  EXPECT_FALSE(update_voice_activity(d, frame_at(0.0f)));  // digital silence is quiet even at level 0

  // With no hold, the first quiet frame ends speech. The silence level goes back up before that
  // frame so that 0.01 counts as quiet.
  d.cells->hold_ms = 0;
  EXPECT_TRUE(update_voice_activity(d, frame_at(0.5f)));
  d.cells->silence_level = 0.035f;
  EXPECT_FALSE(update_voice_activity(d, frame_at(0.01f)));
}

TEST(VoiceActivity, PushToTalkFollowsTheGateAndMuteWinsInEveryMode) {
  VoiceActivityDetector d;
  // Without voice activation the gate alone decides: a silent frame is sent while it is open, a
  // loud one is not once it is closed, and the speaking flag stays unset.
  tovren::apply_transmit_settings(d, {.gate_open = true});
  EXPECT_TRUE(update_voice_activity(d, frame_at(0.0f)));
  EXPECT_FALSE(d.cells->speaking);
  tovren::apply_transmit_settings(d, {.gate_open = false});
  EXPECT_FALSE(update_voice_activity(d, frame_at(0.9f)));

  auto v = voice_activated();
  EXPECT_TRUE(update_voice_activity(v, frame_at(0.5f)));
  // Each call applies a whole set of settings, so voice activation is named again; leaving out the
  // mute in the next call is what unmutes.
  tovren::apply_transmit_settings(v, {.voice_activation = true, .capture_muted = true});
  EXPECT_FALSE(update_voice_activity(v, frame_at(0.5f)));
  tovren::apply_transmit_settings(v, {.voice_activation = true});
  EXPECT_FALSE(is_transmitting(v));  // unmuting does not resume speech
  EXPECT_TRUE(update_voice_activity(v, frame_at(0.5f)));
}

TEST(VoiceActivity, SettingsMapPercentagesToLevels) {
  struct Case { std::uint8_t activation, silence; std::uint64_t hold; float act_level, sil_level; std::uint32_t hold_ms; };
  // 50 % maps to 0.05, so 100 % would be 0.1. In the second row silence would be 0.06, above
  // activation at 0.03, and is held 0.001 below it, while the hold stops at 2000 ms. In the third,
  // activation is 0, so silence stops at 0 too.
  for (const Case c : {Case{50, 35, 250, 0.05f, 0.035f, 250}, Case{30, 60, 5000, 0.03f, 0.029f, 2000},
                       Case{0, 20, 0, 0.0f, 0.0f, 0}}) {
    VoiceActivityDetector d;
    tovren::apply_transmit_settings(d, {.activation_percent = c.activation, .silence_percent = c.silence, .hold_ms = c.hold});
    EXPECT_FLOAT_EQ(d.cells->activation_level.load(), c.act_level);
    EXPECT_FLOAT_EQ(d.cells->silence_level.load(), c.sil_level);
    EXPECT_EQ(d.cells->hold_ms.load(), c.hold_ms);
  }
}

TEST(CaptureBroadcast, EveryCopyReceivesEveryBlock) {
  VoiceActivityDetector engine;
  auto pump = copy_voice_activity_detector(engine);
  auto monitor = copy_voice_activity_detector(engine);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine.sender.send(tovren::audio::CaptureBlock(480, static_cast<float>(i))));
  // Each detector has its own place in the stream: draining one takes nothing from the next.
  for (auto* d : {&pump, &monitor, &engine}) {
    for (int i = 0; i < 3; ++i) {
      // The deadline has already passed on each call, so a queued block is returned at once and
      // only an empty queue times out.
      auto got = next_capture_block(*d, clock_type::now());
      ASSERT_EQ(got.kind, tovren::NextCaptureBlock::Kind::Block);
      EXPECT_EQ(got.block.front(), static_cast<float>(i));
    }
    EXPECT_EQ(next_capture_block(*d, clock_type::now()).kind, tovren::NextCaptureBlock::Kind::TimedOut);
  }
}

TEST(CaptureBroadcast, ALaggingReceiverSkipsToNewBlocksAndResetsSpeech) {
  auto d = voice_activated();
  auto lagging = copy_voice_activity_detector(d);
  EXPECT_TRUE(update_voice_activity(d, frame_at(0.5f)));
  // More blocks than a receiver that is not reading can keep, numbered 0 to 39 so that none can be
  // mistaken for the later 99.
  for (int i = 0; i < 40; ++i) d.sender.send(tovren::audio::CaptureBlock(480, static_cast<float>(i)));
  std::atomic<bool> received{false};
  std::thread late([&] {  // new blocks keep coming until one is received
    while (!received) {
      d.sender.send(tovren::audio::CaptureBlock(480, 99.0f));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto got = next_capture_block(lagging, clock_type::now() + std::chrono::seconds(10));
  // Must come before the join, since the sending thread loops until it sees this.
  received = true;
  late.join();
  ASSERT_EQ(got.kind, tovren::NextCaptureBlock::Kind::Block);
  EXPECT_EQ(got.block.front(), 99.0f);  // everything still queued was skipped
  // The copies share their speech state: the lag was met through one, and speech started through
  // the other has ended.
  EXPECT_FALSE(is_transmitting(d));
}

TEST(CaptureBroadcast, ClosesWhenTheLastSenderIsGoneAndDiscardsUnheardBlocks) {
  tovren::audio::CaptureSender sender;
  EXPECT_FALSE(sender.send(tovren::audio::CaptureBlock(480)));  // nobody listens
  auto receiver = sender.subscribe();
  {
    // The copy keeps the channel open while the original handle moves to a new one; leaving this
    // scope drops the last sender.
    auto copy = sender;
    sender = tovren::audio::CaptureSender();
  }
  // Closing ends the wait at once, so the result is Closed and not a timeout after ten seconds.
  EXPECT_EQ(receiver.receive_until(clock_type::now() + std::chrono::seconds(10)).kind,
            tovren::audio::CaptureReceiveKind::Closed);
}

TEST(CaptureBroadcast, ATapGetsEveryBlockOnTheSendingThreadUntilReleased) {
  tovren::audio::CaptureSender sender;
  std::vector<float> heard;
  std::thread::id heard_on;
  // The captured variables need no lock, because the tap runs inside send, on this thread.
  auto tap = sender.tap([&](std::span<const float> block) {
    heard.push_back(block.front());
    heard_on = std::this_thread::get_id();
  });
  EXPECT_TRUE(sender.send(tovren::audio::CaptureBlock(480, 1.0f)));  // a tap alone listens
  auto receiver = sender.subscribe();
  EXPECT_TRUE(sender.send(tovren::audio::CaptureBlock(480, 2.0f)));
  EXPECT_EQ(heard, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(heard_on, std::this_thread::get_id());
  // The receiver subscribed after the first block, so its stream begins with 2.
  EXPECT_EQ(receiver.receive_until(clock_type::now()).block.front(), 2.0f);  // the receiver too
  tap.release();
  sender.send(tovren::audio::CaptureBlock(480, 3.0f));
  EXPECT_EQ(heard.size(), 2u);
}

TEST(CaptureBroadcast, ReleasingATapWaitsForTheCallThatRuns) {
  tovren::audio::CaptureSender sender;
  std::atomic<bool> entered{false}, finished{false}, go_on{false};
  // Holds the send call open inside the tap until the test lets it go on.
  auto tap = sender.tap([&](std::span<const float>) {
    entered = true;
    while (!go_on) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finished = true;
  });
  std::thread capture([&] { sender.send(tovren::audio::CaptureBlock(480)); });
  while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> finished_when_released{false};
  std::thread releasing([&] {
    tap.release();
    // Read right after the release returns: true only if the release waited for the running tap to
    // finish.
    finished_when_released = finished.load();
  });
  // Gives the release time to begin while the tap is still blocked. One that did not wait would
  // return within these 50 ms and record false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Has to precede the join: the releasing thread waits for the tap, and the tap waits for this
  // flag.
  go_on = true;
  releasing.join();
  EXPECT_TRUE(finished_when_released);
  capture.join();
}
