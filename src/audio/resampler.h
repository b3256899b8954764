// Linear-interpolation resampler for mono float streams that keeps its place across calls, so a
// stream cut into arbitrary chunks comes out as the unbroken stream would.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tovren::audio {

struct LinearResampler {
  std::vector<float> buffer;  // input samples not yet fully used
  double ratio = 1.0;         // input rate / output rate
  double position = 0.0;      // read position in `buffer`, in input samples
  std::uint32_t input_rate = 48000;
  std::uint32_t output_rate = 48000;

  LinearResampler() = default;
  LinearResampler(std::uint32_t input, std::uint32_t output);
};

std::vector<float> resample_linear(LinearResampler& resampler, std::span<const float> input);
// The same, appended to `out` (whose room the audio threads keep between calls).
void resample_linear_into(LinearResampler& resampler, std::span<const float> input, std::vector<float>& out);

}  // namespace tovren::audio
