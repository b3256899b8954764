#include "video/screen_frames.h"

#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <limits>
#include <vector>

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
  const FrameSize size = limited_frame_size(limit, std::uint32_t(width), std::uint32_t(height));
  const int w = int(size.width), h = int(size.height), out_stride = w * 4;
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(out_stride) * size.height);
  std::uint8_t* out = pixels->data();
  // A larger picture is shrunk first, still in its capture order: the channel swap then touches
  // only the smaller one. libyuv's "ARGB" is B, G, R, A in memory and its "ABGR" R, G, B, A.
  if (size.width != width || size.height != height) {
    if (libyuv::ARGBScale(frame.data, frame.stride, frame.width, frame.height, out, out_stride, w, h, libyuv::kFilterBox) != 0)
      return std::nullopt;
    if (libyuv::ARGBToABGR(out, out_stride, out, out_stride, w, h) != 0) return std::nullopt;
  } else if (libyuv::ARGBToABGR(frame.data, frame.stride, out, out_stride, w, h) != 0) {
    return std::nullopt;
  }
  // The capture's fourth byte is undefined: every pixel is made opaque from one row of 255s.
  const std::vector<std::uint8_t> opaque(size.width, 255);
  libyuv::ARGBCopyYToAlpha(opaque.data(), 0, out, out_stride, w, h);
  return RgbaFrame{std::move(pixels), size.width, size.height};
}

}  // namespace tovren::video
