// The decoded remote frame's channel order: an I420 picture of a known colour comes out as the
// bytes B, G, R, A that the call stage draws, so red and blue cannot trade places on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "call/video_frames.h"
#include "livekit/video.h"

namespace tovren {
namespace {

std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

TEST(RemoteVideoFrames, DecodedFramesAreBlueGreenRedAlphaInMemory) {
  struct Case {
    const char* name;
    std::array<int, 3> rgb;
  };
  for (const Case& c : {Case{"red", {255, 0, 0}}, Case{"green", {0, 255, 0}}, Case{"blue", {0, 0, 255}},
                        Case{"orange", {240, 140, 20}}}) {
    SCOPED_TRACE(c.name);
    const double r = c.rgb[0], g = c.rgb[1], b = c.rgb[2];
    // The limited-range BT.601 coding the decoder hands over.
    const std::uint8_t y = clamp_byte(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
    const std::uint8_t u = clamp_byte(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
    const std::uint8_t v = clamp_byte(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
    constexpr std::uint32_t w = 4, h = 2;
    std::vector<std::uint8_t> luma(w * h, y), cb(w * h / 4, u), cr(w * h / 4, v);
    lk::I420Frame frame;
    frame.width = w;
    frame.height = h;
    frame.planes[0] = luma.data();
    frame.planes[1] = cb.data();
    frame.planes[2] = cr.data();
    frame.strides[0] = w;
    frame.strides[1] = w / 2;
    frame.strides[2] = w / 2;
    const auto pixels = bgra_from_i420(frame);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < pixels->size(); i += 4) {
      EXPECT_NEAR((*pixels)[i + 0], b, 6) << "byte 0 is blue";
      EXPECT_NEAR((*pixels)[i + 1], g, 6) << "byte 1 is green";
      EXPECT_NEAR((*pixels)[i + 2], r, 6) << "byte 2 is red";
      EXPECT_EQ((*pixels)[i + 3], 255) << "byte 3 is an opaque alpha";
    }
  }
}

}  // namespace
}  // namespace tovren
