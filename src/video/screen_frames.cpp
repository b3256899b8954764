#include "video/screen_frames.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "video/yuv_library.h"

namespace tovren::video {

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

std::optional<RgbaFrame> capture_frame_to_rgba(const DesktopFrameView& frame, ShareResolution limit) {
  if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.stride <= 0) return std::nullopt;
  const std::size_t width = std::size_t(frame.width), height = std::size_t(frame.height), stride = std::size_t(frame.stride);
  if (frame.size < height * stride || stride < width * 4) return std::nullopt;
  const YuvLibrary* yuv = yuv_library();
  if (!yuv) return std::nullopt;
  const FrameSize size = limited_frame_size(limit, std::uint32_t(width), std::uint32_t(height));
  const int w = int(size.width), h = int(size.height), out_stride = w * 4;
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(out_stride) * size.height);
  std::uint8_t* out = pixels->data();
  // libyuv's "ARGB" is the memory order B, G, R, A (the capture's, its fourth byte undefined) and
  // its "ABGR" R, G, B, A.
  if (size.width == width && size.height == height) {
    if (yuv->ARGBToABGR(frame.data, frame.stride, out, out_stride, w, h) != 0) return std::nullopt;
    const std::vector<std::uint8_t> opaque(size.width, 255);
    yuv->ARGBCopyYToAlpha(opaque.data(), 0, out, out_stride, w, h);  // one row of 255s for every row
    return RgbaFrame{std::move(pixels), size.width, size.height};
  }
  // A larger picture is shrunk channel by channel: libyuv's box filter keeps a plane's flat areas
  // their exact value (its interleaved four-channel filter darkens them by up to two levels). The
  // planes are kept by the capture thread between its frames.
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
