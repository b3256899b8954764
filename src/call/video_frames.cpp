#include "call/video_frames.h"

#include "livekit/video.h"
#include "video/yuv_library.h"

namespace tovren {

namespace {

std::int64_t wall_clock_us() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
  return us < 0 ? 0 : us;
}

}  // namespace

bool push_rgba_frame(lk::VideoSource& source, const video::RgbaFrame& frame) {
  const lk::I420Layout layout{frame.width, frame.height};
  if (layout.width == 0 || layout.height == 0 || !frame.pixels || frame.pixels->size() < layout.luma_size() * 4) return false;
  const video::YuvLibrary* yuv = video::yuv_library();
  if (!yuv) return false;
  // Each frame task converts into a block of its own, kept for its next frame: the library copies
  // the picture before capture_i420 returns, and a fresh block of a screen's size every frame
  // costs its page faults again.
  thread_local std::vector<std::uint8_t> i420;
  i420.resize(layout.total_size());
  std::uint8_t* y = i420.data();
  std::uint8_t* u = y + layout.luma_size();
  std::uint8_t* v = u + layout.chroma_size();
  // libyuv names the memory order R, G, B, A "ABGR".
  const int w = static_cast<int>(layout.width);
  const int cw = static_cast<int>(layout.chroma_width());
  yuv->ABGRToI420(frame.pixels->data(), w * 4, y, w, u, cw, v, cw, w, static_cast<int>(layout.height));
  return source.capture_i420(i420.data(), layout, wall_clock_us()).has_value();
}

std::shared_ptr<const std::vector<std::uint8_t>> bgra_from_i420(const lk::I420Frame& frame) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t{frame.width} * frame.height * 4, 0);
  // libyuv's "ARGB" is the memory order B, G, R, A. Without libyuv the picture stays black.
  if (const video::YuvLibrary* yuv = video::yuv_library())
    yuv->I420ToARGB(frame.planes[0], static_cast<int>(frame.strides[0]), frame.planes[1], static_cast<int>(frame.strides[1]),
                    frame.planes[2], static_cast<int>(frame.strides[2]), pixels->data(), static_cast<int>(frame.width * 4),
                    static_cast<int>(frame.width), static_cast<int>(frame.height));
  return pixels;
}

}  // namespace tovren
