// The voice session's microphone and output on the engine's own objects: the capture broadcast and
// transmit cells, and the mixer.
#include <gtest/gtest.h>

#include "call/engine_media.h"

using namespace tovren;
using namespace std::chrono_literals;

namespace {

TEST(EngineMicrophone, ReadsTheCaptureBroadcastAndTheEnginesTransmitDecision) {
  VoiceActivityDetector engine;
  EngineMicrophone microphone(engine);
  EXPECT_EQ(microphone.next_block(std::chrono::steady_clock::now() + 20ms).kind, MicrophoneInput::Block::Kind::TimedOut);

  engine.sender.send(audio::CaptureBlock(480, 0.25f));
  auto block = microphone.next_block(std::chrono::steady_clock::now() + 5s);
  ASSERT_EQ(block.kind, MicrophoneInput::Block::Kind::Samples);
  EXPECT_EQ(block.samples, std::vector<float>(480, 0.25f));

  // The gate decides: closed, open (continuous), open but muted.
  EXPECT_FALSE(microphone.transmit(block.samples));
  engine.cells->gate_open = true;
  EXPECT_TRUE(microphone.transmit(block.samples));
  engine.cells->capture_muted = true;
  EXPECT_FALSE(microphone.transmit(block.samples));
}

TEST(MixerOutput, EachRemoteTrackPlaysThroughItsOwnStreamUntilReleased) {
  audio::MixerHandle mixer;
  MixerOutput output(mixer);
  auto playback = output.open_playback("@peer:localhost:PEERDEV");
  playback->queue(std::vector<float>(480, 0.5f));
  {
    std::lock_guard lock(mixer.mixer->mutex);
    ASSERT_EQ(mixer.mixer->state.streams.size(), 1u);
    EXPECT_EQ(mixer.mixer->state.streams.begin()->second.size(), 480u);
    EXPECT_EQ(mixer.mixer->state.stream_identities.begin()->second, "@peer:localhost:PEERDEV");
  }
  playback.reset();
  std::lock_guard lock(mixer.mixer->mutex);
  EXPECT_TRUE(mixer.mixer->state.streams.empty());
}

}  // namespace
