// The voice session's microphone and output on the engine's own objects: the capture broadcast and
// transmit cells, and the mixer.
#include <gtest/gtest.h>

#include "call/engine_media.h"

using namespace tovren;
using namespace std::chrono_literals;

namespace {

TEST(EngineMicrophone, TakesTheCaptureBroadcastWhileStartedAndTheEnginesTransmitDecision) {
  VoiceActivityDetector engine;
  EngineMicrophone microphone(engine);
  std::vector<std::vector<float>> blocks;
  engine.sender.send(audio::CaptureBlock(480, 0.5f));  // before the start: not for the call
  microphone.start([&](std::span<const float> block) { blocks.emplace_back(block.begin(), block.end()); });
  engine.sender.send(audio::CaptureBlock(480, 0.25f));
  microphone.stop();
  engine.sender.send(audio::CaptureBlock(480, 0.75f));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks.front(), std::vector<float>(480, 0.25f));

  // The gate decides: closed, open (continuous), open but muted.
  EXPECT_FALSE(microphone.transmit(blocks.front()));
  engine.cells->gate_open = true;
  EXPECT_TRUE(microphone.transmit(blocks.front()));
  engine.cells->capture_muted = true;
  EXPECT_FALSE(microphone.transmit(blocks.front()));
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
