// The monitor loop on its own: delay, stop and the playback stream it registers.
#include <gtest/gtest.h>

#include <thread>

#include "audio/monitor.h"

using namespace tovren::audio;
using clock_type = std::chrono::steady_clock;

namespace {
// The monitor thread changes the same map, so both helpers read it under the mixer's mutex. The
// lock ends with the call, so the figure is a snapshot.
std::size_t queued_total(const MixerHandle& h) {
  std::lock_guard lock(h.mixer->mutex);
  std::size_t n = 0;
  for (auto& [id, q] : h.mixer->state.streams) n += q.size();
  return n;
}
std::size_t registered(const MixerHandle& h) {
  std::lock_guard lock(h.mixer->mutex);
  return h.mixer->state.streams.size();
}
}  // namespace

TEST(MicrophoneMonitor, HoldsEachBlockForTheDelay) {
  MixerHandle mixer;
  tovren::VoiceActivityDetector capture;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const auto delay = std::chrono::milliseconds(200);
  std::thread monitor([&] { run_mic_monitor(delay, mixer, tovren::copy_voice_activity_detector(capture), stop); });
  ASSERT_TRUE([&] {
    // Up to 2000 polls of 5 ms, about 10 s. The thread makes its capture copy before it enters the
    // monitor, so a registered stream means the copy exists before the block is sent.
    for (int i = 0; i < 2000 && registered(mixer) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return registered(mixer) == 1;
  }());
  // Taken before the send, so slow scheduling or polling can only lengthen the measured time,
  // never make it fall short of the delay.
  const auto sent = clock_type::now();
  capture.sender.send(CaptureBlock(480, 0.25f));
  while (queued_total(mixer) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(clock_type::now() - sent, delay);
  EXPECT_EQ(queued_total(mixer), 480u);
  stop->store(true);
  monitor.join();
  EXPECT_EQ(registered(mixer), 0u);
}

TEST(MicrophoneMonitor, StoppingDropsEveryBlockStillHeld) {
  MixerHandle mixer;
  tovren::VoiceActivityDetector capture;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Copied before the thread starts, so it exists before the first send however late the thread
  // runs.
  auto copy = tovren::copy_voice_activity_detector(capture);
  std::thread monitor([&] { run_mic_monitor(std::chrono::hours(1), mixer, copy, stop); });
  for (int i = 0; i < 100; ++i) capture.sender.send(CaptureBlock(480, 0.5f));
  stop->store(true);
  monitor.join();  // ends at its next wake, with none of the 100 blocks played
  EXPECT_EQ(queued_total(mixer), 0u);
  EXPECT_EQ(registered(mixer), 0u);
}
