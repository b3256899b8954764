#pragma once
// What a sink of a test's PulseAudio daemon plays, recorded from its monitor through the device
// layer, as another program would.

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "audio/hardware.h"
#include "tone.h"

namespace tovren::testing {

// Records a source (a sink's monitor) at 48,000 Hz mono.
class Recorder {
 public:
  explicit Recorder(const std::string& source) {
    using namespace tovren::audio;
    host_ = std::move(*create_audio_host(HostKind::PulseAudio));
    auto device = host_->find_device(source);
    EXPECT_TRUE(device);
    auto built = host_->build_input_stream(
        *device, StreamRequest{1, 48000, SampleType::F32, 480},
        [this](const void* data, std::size_t n, const CallbackInfo&) {
          // The device layer names its stream threads as the program's own: this one is the
          // test's, and a count of the program's threads by name leaves it out.
          if (!named_.exchange(true)) pthread_setname_np(pthread_self(), "test-recorder");
          std::lock_guard lock(mutex_);
          auto* in = static_cast<const float*>(data);
          samples_.insert(samples_.end(), in, in + n);
        },
        nullptr);
    EXPECT_TRUE(built);
    stream_ = std::move(*built);
    EXPECT_TRUE(stream_->start());
  }
  // The stream goes first: its callback writes into the samples under the mutex.
  ~Recorder() { stream_.reset(); }
  std::vector<float> samples() {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  // The samples from the first to the last one louder than `threshold`.
  std::vector<float> heard(float threshold = 0.05f, std::size_t from = 0) {
    auto s = samples();
    s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(from, s.size())));
    auto loud = [threshold](float v) { return std::abs(v) > threshold; };
    auto first = std::find_if(s.begin(), s.end(), loud);
    auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
    return first < last ? std::vector<float>(first, last) : std::vector<float>();
  }

 private:
  std::unique_ptr<audio::AudioHost> host_;
  std::unique_ptr<audio::DeviceStream> stream_;
  std::mutex mutex_;
  std::vector<float> samples_;
  std::atomic<bool> named_{false};
};

// Whether the recording holds a stretch of `hz`, loud enough to be a sound played (after `from`).
inline bool holds_tone(Recorder& recorder, double hz, std::size_t from = 0) {
  const std::vector<float> samples = recorder.samples();
  constexpr std::size_t window = 4800;
  for (std::size_t at = from; at + window <= samples.size(); at += window / 2) {
    const auto part = std::span<const float>(samples).subspan(at, window);
    if (test::rms(part) > 0.02 && std::abs(test::peak_hz(part, 48000) - hz) <= 10.0) return true;
  }
  return false;
}

}  // namespace tovren::testing
