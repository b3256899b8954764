// What both halves of bench_call_video share: the hand-off to the encoder (the RGBA-to-I420
// conversion that the publication does for every frame, done here with libyuv), the process's CPU
// time and percentiles of the capture-to-encoder times.
#pragma once

#include <libyuv/convert.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "video/rgba_frame.h"

namespace tovren::bench {

// One I420 picture, planes reused between frames.
struct I420Picture {
  std::vector<std::uint8_t> y, u, v;
};

// The frame as the encoder takes it. libyuv's "ABGR" is R, G, B, A in memory.
inline bool hand_to_encoder(const video::RgbaFrame& frame, I420Picture& out) {
  const int w = int(frame.width), h = int(frame.height);
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  out.y.resize(std::size_t(w) * h);
  out.u.resize(std::size_t(cw) * ch);
  out.v.resize(std::size_t(cw) * ch);
  return libyuv::ABGRToI420(frame.pixels->data(), w * 4, out.y.data(), w, out.u.data(), cw, out.v.data(), cw, w, h) ==
         0;
}

inline double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The q-th quantile (0…1) of the values, nearest rank.
inline double percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = std::size_t(std::clamp(std::ceil(q * double(values.size())), 1.0, double(values.size())));
  return values[rank - 1];
}

}  // namespace tovren::bench
