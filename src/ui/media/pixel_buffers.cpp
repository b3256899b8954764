#include "ui/media/pixel_buffers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace tovren::ui::media {

namespace {

std::uint64_t next_image_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

std::optional<DrawableImage> wrap(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes, bool swap) {
  QByteArray copy(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  std::uint64_t needed = 0;
  if (!copy.isEmpty()) {
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{4}, &needed) ||
        __builtin_mul_overflow(needed, std::uint64_t{height}, &needed) || static_cast<std::uint64_t>(copy.size()) < needed)
      return std::nullopt;
  } else if (width != 0 && height != 0) {
    return std::nullopt;
  }
  if (swap) {
    auto* p = reinterpret_cast<std::uint8_t*>(copy.data());
    for (std::uint64_t i = 0; i < needed; i += 4) std::swap(p[i], p[i + 2]);
  }
  return DrawableImage{next_image_id(), 1.0, width, height, std::move(copy)};
}

}  // namespace

QImage DrawableImage::image() const {
  if (width == 0 || height == 0) return {};
  return QImage(reinterpret_cast<const uchar*>(bytes.constData()), static_cast<int>(width), static_cast<int>(height),
                static_cast<qsizetype>(width) * 4, QImage::Format_ARGB32);
}

std::optional<DrawableImage> bgra_image_from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes) {
  return wrap(width, height, bytes, true);
}

std::optional<DrawableImage> bgra_image_from_bgra(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes) {
  return wrap(width, height, bytes, false);
}

std::optional<DrawableImage> bgra_image_from_rgba_fitted(std::uint32_t width, std::uint32_t height,
                                                         std::span<const std::uint8_t> bytes, std::uint32_t max_width,
                                                         std::uint32_t max_height) {
  const std::uint32_t factor = std::max({1u, (width + max_width - 1) / std::max(max_width, 1u),
                                         (height + max_height - 1) / std::max(max_height, 1u)});
  if (factor == 1 || width == 0 || height == 0) return bgra_image_from_rgba(width, height, bytes);
  if (bytes.size() / 4 / width < height) return std::nullopt;
  const std::uint32_t w = width / factor, h = height / factor;
  QByteArray out(static_cast<qsizetype>(std::uint64_t{w} * h * 4), Qt::Uninitialized);
  auto* to = reinterpret_cast<std::uint8_t*>(out.data());
  const std::size_t stride = std::size_t{width} * 4;
  // The mean of two pixels, channel by channel (rounded down), in one step on whole pixels.
  const auto mean = [](std::uint32_t a, std::uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); };
  const auto load = [](const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* top = bytes.data() + std::size_t{y} * factor * stride;
    const std::uint8_t* below = top + stride;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t at = std::size_t{x} * factor * 4;
      const std::uint32_t v = mean(mean(load(top + at), load(top + at + 4)), mean(load(below + at), load(below + at + 4)));
      // R, G, B, A in memory to B, G, R, A.
      const std::uint32_t swapped = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
      std::memcpy(to, &swapped, 4);
      to += 4;
    }
  }
  return DrawableImage{next_image_id(), 1.0, w, h, std::move(out)};
}

QImage owning_image(DrawableImage image) {
  if (image.width == 0 || image.height == 0) return {};
  auto* bytes = new QByteArray(std::move(image.bytes));
  return QImage(reinterpret_cast<const uchar*>(bytes->constData()), static_cast<int>(image.width),
                static_cast<int>(image.height), static_cast<qsizetype>(image.width) * 4, QImage::Format_ARGB32,
                [](void* held) { delete static_cast<QByteArray*>(held); }, bytes);
}

}  // namespace tovren::ui::media
