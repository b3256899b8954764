#include "video/screen_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tovren::video {

std::optional<RgbaFrame> capture_frame_to_rgba(const DesktopFrameView& frame) {
  if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.stride <= 0) return std::nullopt;
  const std::size_t width = std::size_t(frame.width), height = std::size_t(frame.height), stride = std::size_t(frame.stride);
  if (frame.size < height * stride || stride < width * 4) return std::nullopt;
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(width * 4 * height);
  std::uint8_t* out = pixels->data();
  for (std::size_t r = 0; r < height; ++r) {
    const std::uint8_t* in = frame.data + r * stride;
    std::uint8_t* row = out + r * width * 4;
    // Whole pixels as little-endian words: B | G << 8 | R << 16 | X << 24 becomes R | G << 8 | B << 16 | 255 << 24.
    for (std::size_t x = 0; x < width; ++x) {
      std::uint32_t v;
      std::memcpy(&v, in + x * 4, 4);
      const std::uint32_t rgba = ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16) | 0xff000000u;
      std::memcpy(row + x * 4, &rgba, 4);
    }
  }
  return RgbaFrame{std::move(pixels), std::uint32_t(width), std::uint32_t(height)};
}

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

namespace {

// The taps of one resampling pass: for each target sample its first source index and normalised weights.
struct Taps {
  std::vector<std::size_t> first;
  std::vector<std::size_t> count;
  std::vector<float> weights;  // `count[i]` weights per target, back to back
  std::vector<std::size_t> offset;
};

Taps triangle_taps(std::size_t n, std::size_t m) {
  Taps taps;
  taps.first.resize(m);
  taps.count.resize(m);
  taps.offset.resize(m);
  const double ratio = double(n) / double(m);
  const double support = std::max(ratio, 1.0);
  for (std::size_t i = 0; i < m; ++i) {
    const double c = (double(i) + 0.5) * ratio;
    const auto lo = std::size_t(std::clamp(std::floor(c - support), 0.0, double(n - 1)));
    const auto hi = std::size_t(std::clamp(std::ceil(c + support), double(lo + 1), double(n)));
    double sum = 0;
    const std::size_t at = taps.weights.size();
    for (std::size_t j = lo; j < hi; ++j) {
      const double w = std::max(0.0, 1.0 - std::abs(double(j) - (c - 0.5)) / support);
      taps.weights.push_back(float(w));
      sum += w;
    }
    if (sum > 0)
      for (std::size_t k = at; k < taps.weights.size(); ++k) taps.weights[k] = float(taps.weights[k] / sum);
    taps.first[i] = lo;
    taps.count[i] = hi - lo;
    taps.offset[i] = at;
  }
  return taps;
}

}  // namespace

RgbaFrame resample_rgba(const RgbaFrame& frame, FrameSize size) {
  const std::size_t sw = frame.width, sh = frame.height, dw = size.width, dh = size.height;
  const std::uint8_t* src = frame.pixels->data();
  const Taps vertical = triangle_taps(sh, dh);
  const Taps horizontal = triangle_taps(sw, dw);
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(dw * 4 * dh);
  std::uint8_t* dst = pixels->data();
  // One output row at a time: the vertical pass into a float row of the source width (kept in cache),
  // then the horizontal pass from it into bytes.
  std::vector<float> row(sw * 4);
  for (std::size_t y = 0; y < dh; ++y) {
    float* mid = row.data();
    std::fill(row.begin(), row.end(), 0.0f);
    for (std::size_t k = 0; k < vertical.count[y]; ++k) {
      const float w = vertical.weights[vertical.offset[y] + k];
      const std::uint8_t* in = src + (vertical.first[y] + k) * sw * 4;
      for (std::size_t x = 0; x < sw * 4; ++x) mid[x] += w * float(in[x]);
    }
    std::uint8_t* out = dst + y * dw * 4;
    for (std::size_t x = 0; x < dw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const float* w = horizontal.weights.data() + horizontal.offset[x];
      const float* p = mid + horizontal.first[x] * 4;
      for (std::size_t k = 0; k < horizontal.count[x]; ++k, p += 4)
        for (int ch = 0; ch < 4; ++ch) acc[ch] += w[k] * p[ch];
      for (int ch = 0; ch < 3; ++ch) out[x * 4 + ch] = std::uint8_t(std::min(acc[ch], 255.0f) + 0.5f);
      out[x * 4 + 3] = 255;
    }
  }
  return RgbaFrame{std::move(pixels), size.width, size.height};
}

RgbaFrame apply_resolution_limit(ShareResolution resolution, const RgbaFrame& frame) {
  if (resolution == ShareResolution::Native) return frame;
  const FrameSize size = limited_frame_size(resolution, frame.width, frame.height);
  if (size == FrameSize{frame.width, frame.height}) return frame;
  if (!frame.pixels || frame.pixels->size() < std::size_t(frame.width) * frame.height * 4) return frame;
  return resample_rgba(frame, size);
}

}  // namespace tovren::video
