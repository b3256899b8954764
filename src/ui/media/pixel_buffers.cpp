#include "ui/media/pixel_buffers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>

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
  if (w != 0 && h != 0) {
    auto* to = reinterpret_cast<std::uint8_t*>(out.data());
    const int out_stride = static_cast<int>(w * 4);
    // Each pixel the mean of its whole square (libyuv's box filter, to which the channels' order
    // does not matter), then R, G, B, A in memory to B, G, R, A ("ABGR" to "ARGB" in libyuv's names).
    if (libyuv::ARGBScale(bytes.data(), static_cast<int>(width * 4), static_cast<int>(w * factor), static_cast<int>(h * factor), to,
                          out_stride, static_cast<int>(w), static_cast<int>(h), libyuv::kFilterBox) != 0 ||
        libyuv::ABGRToARGB(to, out_stride, to, out_stride, static_cast<int>(w), static_cast<int>(h)) != 0)
      return std::nullopt;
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
