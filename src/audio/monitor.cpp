#include "audio/monitor.h"

#include <pthread.h>

#include <deque>
#include <system_error>
#include <string>
#include <thread>

#include "audio/engine.h"

namespace tovren::audio {

namespace {
constexpr char kMonitorThreadName[] = "tovren-mic-monitor";
}  // namespace

void run_mic_monitor(std::chrono::nanoseconds delay, const MixerHandle& mixer, const VoiceActivityDetector& capture,
                     const std::shared_ptr<std::atomic<bool>>& stop) {
  using clock = std::chrono::steady_clock;
  auto stream = register_playback_stream(mixer, "");
  std::deque<std::pair<clock::time_point, CaptureBlock>> due_blocks;
  for (;;) {
    // A new 10 ms wait on every pass: the monitor wakes at least that often.
    auto next = next_capture_block(capture, clock::now() + std::chrono::milliseconds(10));
    if (next.kind == NextCaptureBlock::Kind::Closed) break;
    if (next.kind == NextCaptureBlock::Kind::Block) due_blocks.emplace_back(clock::now() + delay, std::move(next.block));
    if (stop->load()) break;
    const auto now = clock::now();
    while (!due_blocks.empty() && due_blocks.front().first <= now) {
      queue_playback_samples(*stream, due_blocks.front().second);
      due_blocks.pop_front();
    }
  }
  // Blocks still held are never played; releasing the stream drops what the mixer holds for it.
}

Status start_mic_monitor(AudioEngine& engine, std::chrono::nanoseconds delay) {
  engine.monitor_stop->store(true);
  if (engine.monitor_thread.joinable()) engine.monitor_thread.join();
  auto capture = copy_voice_activity_detector(engine.capture);
  if (!engine.output) return fail("no default output device was found");
  MixerHandle mixer = engine.mixer;
  auto stop = engine.monitor_stop;
  stop->store(false);
  try {
    engine.monitor_thread = std::thread([delay, mixer, capture = std::move(capture), stop] {
      // The kernel keeps the first 15 bytes of the name.
      pthread_setname_np(pthread_self(), std::string(kMonitorThreadName).substr(0, 15).c_str());
      run_mic_monitor(delay, mixer, capture, stop);
    });
  } catch (const std::system_error& e) {
    return std::unexpected(Error("could not start delayed microphone monitor", {e.what()}));
  }
  return {};
}

}  // namespace tovren::audio
