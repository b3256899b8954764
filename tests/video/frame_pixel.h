// Reading a captured picture back in the screen tests: the colour of one pixel, alpha left out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/rgba_frame.h"

namespace tovren::video {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline Rgb pixel(const RgbaFrame& frame, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = frame.pixels->data() + (std::size_t(y) * frame.width + x) * 4;
  return {p[0], p[1], p[2]};
}

}  // namespace tovren::video
