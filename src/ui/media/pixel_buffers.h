// Tightly packed 8-bit four-channel frames (calls, camera preview, video player) as drawable
// images. The scene graph draws blue, green, red, alpha bytes (QImage::Format_ARGB32 on
// little-endian machines); frames in red, green, blue, alpha order get their channels swapped.
#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

namespace tovren::ui::media {

struct DrawableImage {
  std::uint64_t id = 0;  // unique in the process
  double scale = 1;
  std::uint32_t width = 0, height = 0;
  QByteArray bytes;  // the frame's own copy; bytes past width x height x 4 are kept as given
  // A view of the bytes for drawing (valid while `bytes` lives).
  [[nodiscard]] QImage image() const;
};

// None when the buffer is shorter than width x height x 4 (or that size overflows), or when it is
// empty for an image of at least 1 x 1.
std::optional<DrawableImage> bgra_image_from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes);
std::optional<DrawableImage> bgra_image_from_bgra(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes);
// As bgra_image_from_rgba, shrunk by the smallest whole factor that fits it into max_width x
// max_height: each pixel is the mean of its whole square of the frame, rounded to the nearest.
std::optional<DrawableImage> bgra_image_from_rgba_fitted(std::uint32_t width, std::uint32_t height,
                                                         std::span<const std::uint8_t> bytes, std::uint32_t max_width,
                                                         std::uint32_t max_height);
// The image as a QImage that owns its bytes, without copying them.
[[nodiscard]] QImage owning_image(DrawableImage image);

}  // namespace tovren::ui::media
