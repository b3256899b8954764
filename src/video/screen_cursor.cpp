/*
 * Blends a pointer image over a picture in place: the image's rectangle is first cut to the
 * picture, so a pointer wholly outside leaves the loops with nothing to do, and then each
 * remaining pixel is mixed.
 */
#include "video/screen_cursor.h"

#include <algorithm>

namespace tovren::video {

void draw_cursor(std::uint8_t* bgrx, std::int32_t width, std::int32_t height, std::int32_t stride, const CursorImage& cursor) {
  if (cursor.width <= 0 || cursor.height <= 0 || cursor.argb.size() < std::size_t(cursor.width) * std::size_t(cursor.height)) return;
  const std::int32_t x0 = std::max(cursor.left, 0), y0 = std::max(cursor.top, 0);
  const std::int32_t x1 = std::min(cursor.left + cursor.width, width), y1 = std::min(cursor.top + cursor.height, height);
  for (std::int32_t y = y0; y < y1; ++y) {
    std::uint8_t* row = bgrx + std::size_t(y) * std::size_t(stride);
    const std::uint32_t* src = cursor.argb.data() + std::size_t(y - cursor.top) * std::size_t(cursor.width);
    for (std::int32_t x = x0; x < x1; ++x) {
      const std::uint32_t p = src[x - cursor.left];
      const std::uint32_t a = p >> 24;
      if (a == 0) continue;
      std::uint8_t* d = row + std::size_t(x) * 4;
      // Colours already carry their alpha, so only the picture is weighted: alpha 128 and colour
      // 64 over 200 give 64 + (200 * 127 + 127) / 255 = 164. The cap matters only when a colour
      // exceeds its alpha.
      const std::uint32_t keep = 255 - a;
      d[0] = std::uint8_t(std::min<std::uint32_t>(255, (p & 0xff) + (d[0] * keep + 127) / 255));
      d[1] = std::uint8_t(std::min<std::uint32_t>(255, ((p >> 8) & 0xff) + (d[1] * keep + 127) / 255));
      d[2] = std::uint8_t(std::min<std::uint32_t>(255, ((p >> 16) & 0xff) + (d[2] * keep + 127) / 255));
    }
  }
}

}  // namespace tovren::video
