// One captured picture, as the camera and the screen capture hand it to the preview, the stage and
// the call's video tracks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tovren::video {

// Rows top to bottom with no padding, 4 bytes per pixel R, G, B, A, alpha always 255. The bytes
// are shared by every holder and never change. The buffer holds at least width × height × 4 bytes;
// a camera frame decoded from a buffer longer than the camera's mode may hold more, and only the
// first width × height × 4 are read.
struct RgbaFrame {
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace tovren::video
