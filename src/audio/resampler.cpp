#include "audio/resampler.h"

#include <cmath>
#include <limits>

namespace tovren::audio {

LinearResampler::LinearResampler(std::uint32_t input, std::uint32_t output)
    : ratio(static_cast<double>(input) / static_cast<double>(output)), input_rate(input), output_rate(output) {}

std::vector<float> resample_linear(LinearResampler& r, std::span<const float> input) {
  std::vector<float> out;
  resample_linear_into(r, input, out);
  return out;
}

void resample_linear_into(LinearResampler& r, std::span<const float> input, std::vector<float>& out) {
  if (std::abs(r.ratio - 1.0) < std::numeric_limits<double>::epsilon()) {
    out.insert(out.end(), input.begin(), input.end());
    return;
  }
  r.buffer.insert(r.buffer.end(), input.begin(), input.end());
  out.reserve(out.size() + static_cast<std::size_t>(std::ceil(static_cast<double>(input.size()) / r.ratio)) + 1);
  while (r.position + 1.0 < static_cast<double>(r.buffer.size())) {
    const auto j = static_cast<std::size_t>(std::floor(r.position));
    const auto frac = static_cast<float>(r.position - static_cast<double>(j));
    out.push_back((1.0f - frac) * r.buffer[j] + frac * r.buffer[j + 1]);
    r.position += r.ratio;
  }
  // With ratios above 2 the position can pass the end of the buffer: drop what exists and carry
  // the rest of the advance over to the next call's samples.
  const auto k = static_cast<std::size_t>(std::floor(r.position));
  const std::size_t drop = std::min(k, r.buffer.size());
  if (drop > 0) {
    r.buffer.erase(r.buffer.begin(), r.buffer.begin() + static_cast<std::ptrdiff_t>(drop));
    r.position -= static_cast<double>(drop);
  }
}

}  // namespace tovren::audio
