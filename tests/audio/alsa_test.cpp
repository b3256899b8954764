// The ALSA host on the "null" PCM, which every ALSA installation has, sound card or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "audio/hardware.h"
#include "audio/streams.h"

using namespace tovren::audio;
using clock_type = std::chrono::steady_clock;

namespace {

// Polls because the count is raised on another thread. The limit of 20 seconds turns a dead stream
// into a failed check instead of a hang, and the last load decides, so a count reached just at the
// deadline still passes.
bool wait_until(const std::atomic<int>& count, int at_least) {
  const auto deadline = clock_type::now() + std::chrono::seconds(20);
  while (count.load() < at_least && clock_type::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return count.load() >= at_least;
}

}  // namespace

TEST(AlsaHost, ListsTheNullDeviceAndRunsStreamsInBothDirectionsOnIt) {
  auto host = create_audio_host(HostKind::Alsa);
  ASSERT_TRUE(host);
  auto devices = (*host)->devices();
  ASSERT_TRUE(devices) << devices.error().text();
  ASSERT_TRUE(std::any_of(devices->begin(), devices->end(), [](const AudioDevice& d) { return d.name == "null"; }));
  auto null = (*host)->find_device("null");
  ASSERT_TRUE(null);
  // The identifier is the host word in lower case, a colon and the device name.
  EXPECT_EQ(device_choice_for(*null).id, "alsa:null");
  // No size is proposed for ALSA, so the requests below pass nullopt as well and leave the buffer
  // to the device.
  EXPECT_EQ(buffer_frames_for(*null, 48000), std::nullopt);

  for (auto direction : {Direction::Output, Direction::Input}) {
    SCOPED_TRACE(std::string(direction_word(direction)));
    auto config = (*host)->default_config(*null, direction);
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_TRUE(sample_type_accepted(config->sample_type));
    EXPECT_GE(config->channels, 1);
    const StreamRequest request{config->channels, config->sample_rate, config->sample_type, std::nullopt};
    // Both are atomic because the stream's callbacks write them while the test reads them. They
    // are declared before the stream, which refers to them, so the stream is destroyed first even
    // when an ASSERT leaves the loop early.
    std::atomic<int> callbacks{0};
    std::atomic<bool> error{false};
    auto on_error = [&](const DeviceError&) { error = true; };
    auto stream = direction == Direction::Output
                      ? (*host)->build_output_stream(*null, request,
                                                     [&](void*, std::size_t, const CallbackInfo&) {
                                                       ++callbacks;
                                                     },
                                                     on_error)
                      : (*host)->build_input_stream(*null, request,
                                                    [&](const void*, std::size_t, const CallbackInfo&) { ++callbacks; },
                                                    on_error);
    ASSERT_TRUE(stream) << stream.error().text();
    ASSERT_TRUE((*stream)->start());
    // Five callbacks, not one, show that the stream keeps running after its first buffer.
    EXPECT_TRUE(wait_until(callbacks, 5));
    stream->reset();  // stops without hanging
    // Read after the stream is gone, so an error reported while stopping counts too.
    EXPECT_FALSE(error.load());
  }
}

TEST(AlsaHost, RefusesRequestsTheLayerCannotMeet) {
  auto host = create_audio_host(HostKind::Alsa);
  auto null = (*host)->find_device("null");
  ASSERT_TRUE(null);
  struct Case { StreamRequest request; const char* text; };
  // Each request has a single bad field, which ties it to its message. A buffer size of 0 is
  // refused, whereas nullopt asks for no particular size.
  const Case cases[] = {
      {{0, 48000, SampleType::I16, std::nullopt}, "channel count must be at least 1"},
      {{1, 0, SampleType::I16, std::nullopt}, "sample rate must be at least 1 Hz"},
      {{1, 48000, SampleType::I16, 0u}, "buffer size must be greater than 0"},
  };
  for (const auto& c : cases) {
    // The refusal comes back as the return value, so no error handler is passed.
    auto built = (*host)->build_output_stream(*null, c.request, [](void*, std::size_t, const CallbackInfo&) {}, nullptr);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().text(), c.text);
  }
}
