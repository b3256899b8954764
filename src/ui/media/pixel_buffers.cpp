#include "ui/media/pixel_buffers.h"

#include <atomic>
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

}  // namespace tovren::ui::media
