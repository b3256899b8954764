#include "video/screen_frames.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "video/yuv_library.h"

namespace tovren::video {

namespace {

// Rows of B, G, R and an undefined byte to packed R, G, B, 255 in one pass over the picture (libyuv
// swaps the channels in one pass and fills the alpha in another, each over a screen's worth of
// memory). Built for AVX2 beside the baseline, the one the processor runs chosen when the program
// loads; the loop is vectorised in both.
__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void bgrx_rows_to_rgba(
    const std::uint8_t* __restrict from, std::size_t stride, std::uint8_t* __restrict to, std::size_t width, std::size_t height) {
  for (std::size_t y = 0; y < height; ++y, from += stride, to += width * 4) {
    for (std::size_t x = 0; x < width * 4; x += 4) {
      std::uint32_t pixel;  // little-endian: 0xXXRRGGBB
      std::memcpy(&pixel, from + x, 4);
      pixel = 0xff000000u | ((pixel & 0xffu) << 16) | (pixel & 0xff00u) | ((pixel >> 16) & 0xffu);
      std::memcpy(to + x, &pixel, 4);
    }
  }
}

}  // namespace

FrameSize limited_frame_size(ShareResolution resolution, std::uint32_t width, std::uint32_t height) {
  if (resolution == ShareResolution::Native) return {width, height};
  const double bound_w = resolution == ShareResolution::FullHd ? 1920.0 : 1280.0;
  const double bound_h = resolution == ShareResolution::FullHd ? 1080.0 : 720.0;
  const double ratio_w = bound_w / double(std::max<std::uint32_t>(width, 1));
  const double ratio_h = bound_h / double(std::max<std::uint32_t>(height, 1));
  const double scale = std::min({ratio_w, ratio_h, 1.0});
  auto scaled = [scale](std::uint32_t n) {
    const double v = std::clamp(double(n) * scale, 0.0, double(std::numeric_limits<std::uint32_t>::max()));
    const auto t = std::uint32_t(v);
    return t < 2 ? 1u : t;
  };
  return {scaled(width), scaled(height)};
}

std::shared_ptr<std::vector<std::uint8_t>> FrameBufferPool::take(std::size_t size) {
  Block block;
  {
    std::lock_guard lock(mutex_);
    if (size != size_) {
      free_.clear();  // a resized screen: the blocks of the old size are no use
      size_ = size;
    }
    if (!free_.empty()) {
      block = std::move(free_.back());
      free_.pop_back();
    }
  }
  if (!block) block = std::make_unique<std::vector<std::uint8_t>>(size);
  return std::shared_ptr<std::vector<std::uint8_t>>(block.release(), [pool = weak_from_this()](std::vector<std::uint8_t>* bytes) {
    Block returned(bytes);
    if (auto owner = pool.lock()) owner->give_back(std::move(returned));
  });
}

void FrameBufferPool::give_back(Block block) {
  std::lock_guard lock(mutex_);
  if (block->size() == size_ && free_.size() < kKept) free_.push_back(std::move(block));
}

std::optional<RgbaFrame> capture_frame_to_rgba(const DesktopFrameView& frame, ShareResolution limit, FrameBufferPool* pool) {
  if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.stride <= 0) return std::nullopt;
  const std::size_t width = std::size_t(frame.width), height = std::size_t(frame.height), stride = std::size_t(frame.stride);
  if (frame.size < height * stride || stride < width * 4) return std::nullopt;
  const FrameSize size = limited_frame_size(limit, std::uint32_t(width), std::uint32_t(height));
  const int w = int(size.width), h = int(size.height), out_stride = w * 4;
  const std::size_t bytes = std::size_t(out_stride) * size.height;
  std::shared_ptr<std::vector<std::uint8_t>> pixels = pool ? pool->take(bytes) : std::make_shared<std::vector<std::uint8_t>>(bytes);
  std::uint8_t* out = pixels->data();
  if (size.width == width && size.height == height) {
    bgrx_rows_to_rgba(frame.data, stride, out, width, height);
    return RgbaFrame{std::move(pixels), size.width, size.height};
  }
  const YuvLibrary* yuv = yuv_library();
  if (!yuv) return std::nullopt;
  // A larger picture is shrunk channel by channel: libyuv's box filter keeps a plane's flat areas
  // their exact value (its interleaved four-channel filter darkens them by up to two levels). The
  // planes are kept by the capture thread between its frames. libyuv's "ARGB" is the memory order
  // B, G, R, A (the capture's, its fourth byte undefined).
  thread_local std::vector<std::uint8_t> planes;
  const std::size_t full = width * height, small = std::size_t(w) * h;
  planes.resize(3 * (full + small));
  std::uint8_t* red = planes.data();
  std::uint8_t* green = red + full;
  std::uint8_t* blue = green + full;
  std::uint8_t* small_red = blue + full;
  std::uint8_t* small_green = small_red + small;
  std::uint8_t* small_blue = small_green + small;
  yuv->SplitARGBPlane(frame.data, frame.stride, red, frame.width, green, frame.width, blue, frame.width, nullptr, 0, frame.width,
                         frame.height);
  const std::pair<const std::uint8_t*, std::uint8_t*> scaled[] = {{red, small_red}, {green, small_green}, {blue, small_blue}};
  for (const auto& [from, to] : scaled)
    yuv->ScalePlane(from, frame.width, frame.width, frame.height, to, w, w, h, libyuv::kFilterBox);
  // Merged as B, G, R, A with red and blue exchanged: R, G, B in memory, opaque.
  yuv->MergeARGBPlane(small_blue, w, small_green, w, small_red, w, nullptr, 0, out, out_stride, w, h);
  return RgbaFrame{std::move(pixels), size.width, size.height};
}

}  // namespace tovren::video
