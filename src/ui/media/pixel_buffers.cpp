/*
 * Copies raw frames into images the window can draw, swapping red and blue or shrinking where
 * asked, and recycles their buffers. A frame is copied into a buffer, from the pool if one is
 * given, and gets a new id. owning_image() then hands that buffer to a QImage, whose cleanup
 * returns it to the pool for the next frame. The pool's list is guarded by its mutex, as that
 * cleanup runs on whichever thread drops the last copy.
 */
#include "ui/media/pixel_buffers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "video/yuv_library.h"

namespace tovren::ui::media {

namespace {

// Counts from 1, so an id of 0 is only that of a default DrawableImage.
std::uint64_t next_image_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

QByteArray buffer_of(qsizetype size, PictureBufferPool* pool) {
  return pool ? pool->take(size) : QByteArray(size, Qt::Uninitialized);
}

std::optional<DrawableImage> wrap(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes, bool swap,
                                  PictureBufferPool* pool) {
  QByteArray copy = buffer_of(static_cast<qsizetype>(bytes.size()), pool);
  if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
  std::uint64_t needed = 0;
  // An empty buffer is accepted only if a side is 0; `needed` then stays 0 and the swap loop does
  // nothing.
  if (!copy.isEmpty()) {
    // A 1920 x 1080 frame needs 8294400 bytes. The multiplication is checked because two 32-bit
    // sides times 4 can exceed 64 bits, and a wrapped product would let a short buffer pass.
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{4}, &needed) ||
        __builtin_mul_overflow(needed, std::uint64_t{height}, &needed) || static_cast<std::uint64_t>(copy.size()) < needed)
      return std::nullopt;
  } else if (width != 0 && height != 0) {
    return std::nullopt;
  }
  if (swap) {
    auto* p = reinterpret_cast<std::uint8_t*>(copy.data());
    // Swaps the first and third byte of each pixel; green and alpha stay. It stops at `needed`, so
    // extra bytes at the end are not touched.
    for (std::uint64_t i = 0; i < needed; i += 4) std::swap(p[i], p[i + 2]);
  }
  return DrawableImage{next_image_id(), 1.0, width, height, std::move(copy)};
}

}  // namespace

QByteArray PictureBufferPool::take(qsizetype size) {
  {
    std::lock_guard lock(mutex_);
    // Only an exact size will do. give_back() keeps buffers of a single size, so the first one
    // either fits or none does.
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      if (it->size() != size) continue;
      QByteArray found = std::move(*it);
      free_.erase(it);
      return found;
    }
  }
  // Allocated after the lock is released, so other threads do not wait for it.
  return QByteArray(size, Qt::Uninitialized);
}

void PictureBufferPool::give_back(QByteArray bytes) {
  // Bytes still shared with another QByteArray may be in use, so they are not kept. Callers must
  // therefore move their buffer in: a copy left behind would make it count as shared.
  if (bytes.isEmpty() || !bytes.isDetached()) return;
  std::lock_guard lock(mutex_);
  // The newest size wins: buffers of a size no longer made (a resized share) go first.
  std::erase_if(free_, [&](const QByteArray& kept) { return kept.size() != bytes.size(); });
  if (free_.size() < kKept) free_.push_back(std::move(bytes));
}

QImage DrawableImage::image() const {
  if (width == 0 || height == 0) return {};
  // Built from a const pointer, so writing to the QImage makes a copy first and leaves `bytes` as
  // they are.
  return QImage(reinterpret_cast<const uchar*>(bytes.constData()), static_cast<int>(width), static_cast<int>(height),
                static_cast<qsizetype>(width) * 4, QImage::Format_ARGB32);
}

std::optional<DrawableImage> bgra_image_from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes,
                                                  PictureBufferPool* pool) {
  return wrap(width, height, bytes, true, pool);
}

std::optional<DrawableImage> bgra_image_from_bgra(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes) {
  return wrap(width, height, bytes, false, nullptr);
}

std::optional<DrawableImage> bgra_image_from_rgba_fitted(std::uint32_t width, std::uint32_t height,
                                                         std::span<const std::uint8_t> bytes, std::uint32_t max_width,
                                                         std::uint32_t max_height, PictureBufferPool* pool) {
  // Both divisions round up, and the larger result is used. 1920 x 1080 into 640 x 480 gives 3 and
  // 3, so the result is 640 x 360. A limit of 0 divides by 1.
  const std::uint32_t factor = std::max({1u, (width + max_width - 1) / std::max(max_width, 1u),
                                         (height + max_height - 1) / std::max(max_height, 1u)});
  if (factor == 1 || width == 0 || height == 0) return bgra_image_from_rgba(width, height, bytes, pool);
  // Dividing instead of multiplying cannot overflow; the width is known not to be 0 from the line
  // above.
  if (bytes.size() / 4 / width < height) return std::nullopt;
  // Columns and rows left over are dropped: at factor 4 a width of 1001 gives 250 and only 1000
  // columns are read. A side shorter than the factor becomes 0, which yields an empty image and
  // not a failure.
  const std::uint32_t w = width / factor, h = height / factor;
  QByteArray out = buffer_of(static_cast<qsizetype>(std::uint64_t{w} * h * 4), pool);
  if (w != 0 && h != 0) {
    const video::YuvLibrary* yuv = video::yuv_library();
    if (!yuv) return std::nullopt;
    auto* to = reinterpret_cast<std::uint8_t*>(out.data());
    const int out_stride = static_cast<int>(w * 4);
    // Each pixel the mean of its whole square (libyuv's box filter, to which the channels' order
    // does not matter), then R, G, B, A in memory to B, G, R, A ("ABGR" to "ARGB" in libyuv's names).
    if (yuv->ARGBScale(bytes.data(), static_cast<int>(width * 4), static_cast<int>(w * factor), static_cast<int>(h * factor), to,
                       out_stride, static_cast<int>(w), static_cast<int>(h), libyuv::kFilterBox) != 0 ||
        yuv->ABGRToARGB(to, out_stride, to, out_stride, static_cast<int>(w), static_cast<int>(h)) != 0)
      return std::nullopt;
  }
  return DrawableImage{next_image_id(), 1.0, w, h, std::move(out)};
}

QImage owning_image(DrawableImage image, const std::shared_ptr<PictureBufferPool>& pool) {
  if (image.width == 0 || image.height == 0) return {};
  struct Held {
    QByteArray bytes;
    // Weak, so an image still on screen does not keep the pool alive.
    std::weak_ptr<PictureBufferPool> pool;
  };
  // The bytes move to the heap first and the QImage points at them there, so they stay put until
  // the cleanup function deletes the holder.
  auto* held = new Held{std::move(image.bytes), pool};
  return QImage(reinterpret_cast<const uchar*>(held->bytes.constData()), static_cast<int>(image.width),
                static_cast<int>(image.height), static_cast<qsizetype>(image.width) * 4, QImage::Format_ARGB32,
                [](void* data) {
                  std::unique_ptr<Held> done(static_cast<Held*>(data));
                  // Moved, so that give_back() finds itself the only holder. If the pool is gone,
                  // the bytes are freed with the holder.
                  if (auto to = done->pool.lock()) to->give_back(std::move(done->bytes));
                }, held);
}

}  // namespace tovren::ui::media
