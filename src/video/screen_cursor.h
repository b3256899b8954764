// The pointer drawn into captured desktop pictures: an image of premultiplied ARGB pixels placed
// with its top-left corner at (left, top) of the picture, clipped to it.
#pragma once

#include <cstdint>
#include <vector>

namespace tovren::video {

struct CursorImage {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> argb;  // width × height, alpha in the top byte, colours premultiplied
};

// Blends the cursor over a picture of 4-byte B, G, R, X pixels.
void draw_cursor(std::uint8_t* bgrx, std::int32_t width, std::int32_t height, std::int32_t stride, const CursorImage& cursor);

}  // namespace tovren::video
