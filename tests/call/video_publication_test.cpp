// The local video publications before the room is reached: the first-frame limits and their texts,
// and the screen share's encoding for its first frame's size and frame rate.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "call/video_publication.h"

using namespace tovren;
using namespace std::chrono_literals;

namespace {

// A source that never delivers, or that has already stopped.
class NoFrames : public VideoFrameSource {
 public:
  explicit NoFrames(bool ended) : ended_(ended) {}
  Next next_frame(std::chrono::steady_clock::time_point deadline) override {
    ++calls;
    if (ended_) return {Next::Kind::Ended, {}};
    std::this_thread::sleep_until(deadline);
    return {Next::Kind::TimedOut, {}};
  }
  int calls = 0;

 private:
  bool ended_;
};

TEST(VideoPublication, ASourceWithoutAFirstFrameFailsWithItsKindsText) {
  // The room is never reached: nothing is published.
  auto stopped = std::make_shared<NoFrames>(true);
  auto camera = publish_camera(nullptr, stopped);
  ASSERT_FALSE(camera);
  EXPECT_EQ(camera.error().text, "the camera stopped before it produced a frame");
  auto screen = publish_screen_share(nullptr, stopped, ShareFrameRate::Fps30);
  ASSERT_FALSE(screen);
  EXPECT_EQ(screen.error().text, "screen capture stopped before it produced a frame");

  const auto started = std::chrono::steady_clock::now();
  auto silent = std::make_shared<NoFrames>(false);
  auto late = publish_camera(nullptr, silent);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text, "the camera did not produce a frame within 5 seconds");
  EXPECT_GE(std::chrono::steady_clock::now() - started, camera_first_frame_limit);
  EXPECT_EQ(silent->calls, 1);
}

TEST(VideoPublication, TheScreenShareEncodingFollowsTheFirstFramesSizeAndTheFrameRate) {
  struct Case {
    std::uint32_t width, height;
    ShareFrameRate rate;
    std::uint64_t bitrate;
    double framerate;
  };
  const Case cases[] = {
      {320, 240, ShareFrameRate::Fps30, 200'000, 30},     {800, 600, ShareFrameRate::Fps30, 400'000, 30},
      {1280, 720, ShareFrameRate::Fps15, 1'500'000, 15},  {1920, 1080, ShareFrameRate::Fps30, 3'000'000, 30},
      {2560, 1440, ShareFrameRate::Fps15, 3'000'000, 15}, {600, 1300, ShareFrameRate::Fps30, 1'500'000, 30},
  };
  for (const auto& c : cases) {
    const auto encoding = screen_share_encoding(c.width, c.height, c.rate);
    EXPECT_EQ(encoding.max_bitrate, c.bitrate) << c.width << "x" << c.height;
    EXPECT_EQ(encoding.max_framerate, c.framerate) << c.width << "x" << c.height;
  }
}

}  // namespace
