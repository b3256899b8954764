// Tightly packed 8-bit four-channel frames (calls, camera preview, video player) as drawable
// images. The scene graph draws blue, green, red, alpha bytes (QImage::Format_ARGB32 on
// little-endian machines); frames in red, green, blue, alpha order get their channels swapped.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tovren::ui::media {

struct DrawableImage {
  std::uint64_t id = 0;  // unique in the process
  double scale = 1;
  std::uint32_t width = 0, height = 0;
  QByteArray bytes;  // the frame's own copy; bytes past width x height x 4 are kept as given
  // A view of the bytes for drawing (valid while `bytes` lives).
  [[nodiscard]] QImage image() const;
};

// Picture buffers given back by the images made from them, for the next picture of the same size.
// A moving picture (the own camera, a shared screen) would otherwise take a fresh buffer of
// megabytes for every frame, which the kernel first fills with zeroed pages. A buffer is given out
// again only once no image holds it.
class PictureBufferPool {
 public:
  // A buffer of `size` bytes (its contents undefined).
  QByteArray take(qsizetype size);
  // Kept for take() when it is the only holder of its bytes and fewer than kKept wait; else freed.
  void give_back(QByteArray bytes);

 private:
  static constexpr std::size_t kKept = 4;
  std::mutex mutex_;
  std::vector<QByteArray> free_;
};

// None when the buffer is shorter than width x height x 4 (or that size overflows), or when it is
// empty for an image of at least 1 x 1.
// With a pool, the image's bytes come from it (see owning_image).
std::optional<DrawableImage> bgra_image_from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes,
                                                  PictureBufferPool* pool = nullptr);
std::optional<DrawableImage> bgra_image_from_bgra(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes);
// As bgra_image_from_rgba, shrunk by the smallest whole factor that fits it into max_width x
// max_height: each pixel is the mean of its whole square of the frame, rounded to the nearest.
std::optional<DrawableImage> bgra_image_from_rgba_fitted(std::uint32_t width, std::uint32_t height,
                                                         std::span<const std::uint8_t> bytes, std::uint32_t max_width,
                                                         std::uint32_t max_height, PictureBufferPool* pool = nullptr);
// The image as a QImage that owns its bytes, without copying them; with a pool, the bytes go back
// to it when the last copy of the QImage goes (if the pool is still there).
[[nodiscard]] QImage owning_image(DrawableImage image, const std::shared_ptr<PictureBufferPool>& pool = nullptr);

}  // namespace tovren::ui::media
