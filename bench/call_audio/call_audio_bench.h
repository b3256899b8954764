// What both call-audio benchmarks share (the call on Tovren's media layer, bench_call_audio.cpp, and
// the whole window program's call, whole_program/): the tone bursts and their detection, the voice
// played into Tovren's microphone, and the CPU and wakes of this process's threads by name.
//
// An onset is the first sample louder than kThreshold after a burst began from silence: on a null
// sink's monitor (EarRecorder, timed by the capture stream's own timestamps), or in a peer's decoded
// audio (the rtc-node peer's loud_onset report). The peer reports when its own burst's first sample
// is due (tone_onset), both on CLOCK_MONOTONIC as std::chrono::steady_clock reads it.
#pragma once

#include <pthread.h>
#include <pulse/simple.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/hardware.h"
#include "rtc_peer.h"

namespace tovren::bench::call_audio {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using tovren::testing::RtcPeer;

inline constexpr int kOnsets = 50;
inline constexpr auto kBurst = 300ms;
inline constexpr auto kGap = 700ms;
inline constexpr float kThreshold = 0.05f;  // the burst's amplitude is 0.3
inline double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The bench's own stream threads go by their own names, apart from the engine's.
inline void name_bench_thread(std::atomic<bool>& named, const char* name) {
  if (!named.exchange(true)) pthread_setname_np(pthread_self(), name);
}

// A null sink's monitor at 48,000 Hz mono: the first loud sample after a given time.
class EarRecorder {
 public:
  EarRecorder(const std::string& source, const char* thread_name) : thread_name_(thread_name) {
    host_ = std::move(*audio::create_audio_host(audio::HostKind::PulseAudio));
    auto device = host_->find_device(source);
    if (!device) return;
    auto built = host_->build_input_stream(
        *device, audio::StreamRequest{1, 48000, audio::SampleType::F32, 480},
        [this](const void* data, std::size_t n, const audio::CallbackInfo& info) {
          name_bench_thread(named_, thread_name_);
          const auto* in = static_cast<const float*>(data);
          // The first frame's capture time, or the callback's less the block when the stream has none.
          auto first = info.stream.time_since_epoch().count() != 0 && info.stream <= info.callback
                           ? info.stream
                           : info.callback - std::chrono::microseconds(n * 1'000'000 / 48'000);
          std::lock_guard lock(mutex_);
          for (std::size_t i = 0; i < n; ++i) {
            const auto at = first + std::chrono::microseconds(i * 1'000'000 / 48'000);
            if (std::abs(in[i]) > kThreshold && !loud_at_) {
              if (at >= armed_after_) loud_at_ = at;
            }
            // Inside the burst every window of a few milliseconds holds a loud peak; one that does
            // not is a gap the listener hears.
            if (loud_at_ && at >= *loud_at_ + kSteadyFrom && at < *loud_at_ + kSteadyUntil) {
              window_peak_ = std::max(window_peak_, std::abs(in[i]));
              if (++window_fill_ == kGapWindow) {
                if (window_peak_ < kThreshold) ++dropouts_;
                window_peak_ = 0.0f, window_fill_ = 0;
              }
            }
          }
        },
        nullptr);
    if (!built) return;
    stream_ = std::move(*built);
    ok_ = stream_->start().has_value();
  }
  // The stream's callback writes into the members below: it stops before they go.
  ~EarRecorder() { stream_.reset(); }
  bool ok() const { return ok_; }
  void arm(steady::time_point after) {
    std::lock_guard lock(mutex_);
    armed_after_ = after;
    loud_at_.reset();
    window_peak_ = 0.0f, window_fill_ = 0;
  }
  // Windows inside the bursts heard so far that held no loud sample.
  std::uint64_t dropouts() {
    std::lock_guard lock(mutex_);
    return dropouts_;
  }
  std::optional<steady::time_point> loud_at() {
    std::lock_guard lock(mutex_);
    return loud_at_;
  }
  void stop() { stream_.reset(); }

 private:
  const char* thread_name_;
  std::atomic<bool> named_{false};
  std::unique_ptr<audio::AudioHost> host_;
  std::unique_ptr<audio::DeviceStream> stream_;
  bool ok_ = false;
  std::mutex mutex_;
  steady::time_point armed_after_ = steady::time_point::max();
  std::optional<steady::time_point> loud_at_;
  static constexpr auto kSteadyFrom = 5ms;
  static constexpr auto kSteadyUntil = 250ms;
  static constexpr std::size_t kGapWindow = 120;  // 2.5 ms: two periods of the 880 Hz burst
  float window_peak_ = 0.0f;
  std::size_t window_fill_ = 0;
  std::uint64_t dropouts_ = 0;
};

// The voice at Tovren's microphone: a writer of its own plays into the "mouth" null sink, silence
// until told to sound a tone of amplitude 0.3 (880 Hz unless asked for another; from its next 5 ms
// piece on). It holds
// 40 ms and is asked for 5 ms at a time, so the sink runs with the latency its monitor's readers
// ask for and hands its audio on in pieces of that size, as a sound card's microphone does (a
// writer whose buffer is twice its request would make the sink run with the least latency it has,
// handing out slivers of a fraction of a millisecond).
class Mouth {
 public:
  explicit Mouth(const std::string& sink, double hz = 880.0) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = 40 * 48 * 4;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = 5 * 48 * 4;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const std::string server = std::string("unix:") + std::getenv("PULSE_RUNTIME_PATH") + "/native";
    int error = 0;
    stream_ = pa_simple_new(server.c_str(), "Tovren bench", PA_STREAM_PLAYBACK, sink.c_str(), "mouth", &spec, nullptr, &attr, &error);
    if (!stream_) return;
    writer_ = std::thread([this, hz] {
      pthread_setname_np(pthread_self(), "bench-mouth");
      std::vector<float> piece(240);
      double phase = 0.0;
      while (!stop_.load()) {
        const bool on = sounding_.load();
        for (auto& v : piece) {
          v = on ? 0.3f * float(std::sin(phase)) : 0.0f;
          phase = on ? std::fmod(phase + 2.0 * M_PI * hz / 48000.0, 2.0 * M_PI) : 0.0;
        }
        int error = 0;
        if (pa_simple_write(stream_, piece.data(), piece.size() * sizeof(float), &error) < 0) return;
      }
    });
  }
  ~Mouth() {
    stop_.store(true);
    if (writer_.joinable()) writer_.join();
    if (stream_) pa_simple_free(stream_);
  }
  bool ok() const { return stream_ != nullptr; }
  void sound(bool on) { sounding_.store(on); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> sounding_{false};
  pa_simple* stream_ = nullptr;
  std::thread writer_;
};

// The session's output, watched on its way into the mixer: when the first loud decoded sample is
// queued after the arm, and how many samples the mixer then held for that stream (the mixer's
// queue depth, which the speaker plays before it), and where in its decoded frame the loud sample lay.// What each of this process's threads used so far, by thread name: CPU time from the thread's own
// clock (nanoseconds, where /proc's ticks would give 10 ms steps), and how often it went to sleep
// and was woken again (its voluntary context switches).
struct ThreadUse {
  double cpu_seconds = 0.0;
  long wakes = 0;
};
struct NamedThreadUse : ThreadUse {
  std::string name;
};
// Every thread of this process by its id.
inline std::map<long, NamedThreadUse> thread_use_by_id() {
  std::map<long, NamedThreadUse> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const long tid = std::atol(task.path().filename().c_str());
    std::ifstream comm(task.path() / "comm"), status(task.path() / "status");
    NamedThreadUse use;
    std::getline(comm, use.name);
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with("voluntary_ctxt_switches:")) use.wakes = std::atol(line.substr(line.find(':') + 1).c_str());
    // The CPU clock of a thread of this process, as pthread_getcpuclockid makes it from the thread id.
    const auto clock = static_cast<clockid_t>((~static_cast<clockid_t>(tid) << 3) | 6);
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) continue;  // the thread ended meanwhile
    use.cpu_seconds = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    out[tid] = std::move(use);
  }
  return out;
}
// The same summed by thread name.
inline std::map<std::string, ThreadUse> thread_use() {
  std::map<std::string, ThreadUse> out;
  for (const auto& [tid, use] : thread_use_by_id()) {
    out[use.name].cpu_seconds += use.cpu_seconds;
    out[use.name].wakes += use.wakes;
  }
  return out;
}

inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::ceil(p * double(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

// Threads that Tovren's own code starts and names (the audio device layer's stream threads, the
// voice session's media threads, the livekit-ffi client's event thread), as the kernel keeps their
// names (15 bytes).
inline const std::set<std::string>& tovren_threads() {
  static const std::set<std::string> names{"tovren-audio-in", "tovren-audio-ou", "room-events", "livekit-events",
                                           "remote-video"};
  return names;
}
// The next report of `event` after the first `mark` reports that `accept` takes.
inline std::optional<nlohmann::json> next_report(RtcPeer& peer, std::size_t mark, const std::string& event,
                                          const std::function<bool(const nlohmann::json&)>& accept, std::chrono::milliseconds limit) {
  return peer.reports().wait_for([&, index = std::size_t{0}](const nlohmann::json& r) mutable {
    return index++ >= mark && r.value("event", "") == event && accept(r);
  }, limit);
}

inline steady::time_point monotonic_of(const nlohmann::json& report) {
  return steady::time_point{std::chrono::nanoseconds(std::stoll(report.value("monotonic_ns", std::string("0"))))};
}

inline double ms_between(steady::time_point from, steady::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace tovren::bench::call_audio
