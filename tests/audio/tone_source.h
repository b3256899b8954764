#pragma once
// A sine played into a sink of a test's PulseAudio daemon through the device layer, as another
// program would (the sink's monitor then feeds a "microphone" source).

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/hardware.h"

namespace tovren::testing {

class ToneSource {
 public:
  ToneSource(const std::string& sink, double hz, float amplitude) {
    using namespace tovren::audio;
    host_ = std::move(*create_audio_host(HostKind::PulseAudio));
    auto device = host_->find_device(sink);
    EXPECT_TRUE(device);
    auto built = host_->build_output_stream(
        *device, StreamRequest{1, 48000, SampleType::F32, 480},
        [this, hz, amplitude](void* data, std::size_t n, const CallbackInfo&) {
          // The device layer names its stream threads as the program's own: this one is the
          // test's, and a count of the program's threads by name leaves it out.
          if (!named_.exchange(true)) pthread_setname_np(pthread_self(), "test-tone");
          auto* out = static_cast<float*>(data);
          for (std::size_t i = 0; i < n; ++i, ++t_) out[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * t_ / 48000.0));
        },
        nullptr);
    EXPECT_TRUE(built);
    stream_ = std::move(*built);
    EXPECT_TRUE(stream_->start());
  }

 private:
  std::unique_ptr<audio::AudioHost> host_;
  std::unique_ptr<audio::DeviceStream> stream_;
  std::uint64_t t_ = 0;
  std::atomic<bool> named_{false};
};

}  // namespace tovren::testing
