// Tones made and measured by the audio tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace test {

inline std::vector<float> sine(double hz, std::uint32_t rate, std::size_t count, float amplitude, double phase = 0.0) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = amplitude * static_cast<float>(std::sin(phase + 2.0 * M_PI * hz * static_cast<double>(i) / rate));
  return out;
}

inline double rms(std::span<const float> s) {
  if (s.empty()) return 0.0;
  double sum = 0.0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(s.size()));
}

// Frequency from the rising zero crossings, interpolated between samples.
inline double frequency(std::span<const float> s, std::uint32_t rate) {
  double first = -1.0, last = -1.0;
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
      const double at = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0.0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return static_cast<double>(crossings - 1) * rate / (last - first);
}

// Relative power at one frequency (Goertzel), for checks that other sounds are mixed in.
inline double goertzel(std::span<const float> s, double hz, std::uint32_t rate) {
  const double w = 2.0 * M_PI * hz / rate, coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float v : s) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return std::sqrt(power) * 2.0 / static_cast<double>(s.size());  // the amplitude of that component
}

// The strongest frequency between 100 Hz and 2 kHz in 5 Hz steps. Unlike counting zero crossings it
// still finds the tone when the recording has gaps, as a capture on a loaded machine may.
inline double peak_hz(std::span<const float> s, std::uint32_t rate) {
  double best = 0.0, best_amplitude = -1.0;
  for (double f = 100.0; f <= 2000.0; f += 5.0) {
    const double a = goertzel(s, f, rate);
    if (a > best_amplitude) best_amplitude = a, best = f;
  }
  return best;
}

}  // namespace test
