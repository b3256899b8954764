// The one internal audio format: 48,000 Hz mono 32-bit float in [-1, 1], processed in 10 ms frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovren::audio {

inline constexpr std::uint32_t kInternalRate = 48000;
inline constexpr std::size_t kFrameSamples = 480;  // one AudioFrame: 10 ms at 48,000 Hz

// One or more whole AudioFrames of processed microphone audio, in time order.
using CaptureBlock = std::vector<float>;

}  // namespace tovren::audio
