// The capture and render callbacks that the device layer runs on its stream threads.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/mixer.h"
#include "audio/processor.h"
#include "audio/resampler.h"
#include "audio/sample_format.h"
#include "audio/stream_health.h"
#include "audio/voice.h"

namespace tovren::audio {

struct CallbackInfo {
  std::chrono::steady_clock::time_point callback;
  std::chrono::steady_clock::time_point stream;  // when the first frame was captured or will be played
};

struct CaptureContext {
  std::vector<float> pending;
  std::vector<float> mono;  // the callback's downmix, kept between calls for its room
  LinearResampler resampler;
  StreamHealth health;
  CaptureSender sender;
  std::shared_ptr<TransmitCells> cells;           // the input level cell
  std::shared_ptr<std::atomic<float>> gain;
  std::shared_ptr<AudioProcessor> processor;
  std::uint16_t channels = 1;
};

struct RenderContext {
  std::vector<float> pending_reference;
  std::vector<float> mixed;  // the render callback's mix, kept between calls for its room
  LinearResampler resampler;
  StreamHealth health;
  MixerHandle mixer;
  std::shared_ptr<AudioProcessor> processor;
  std::size_t channels = 1;
};

// Whole milliseconds from `from` to `to`, 0 when `to` is earlier, at most 1000.
std::uint32_t latency_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to);

// Each output sample is the mean of one frame; a trailing short frame is averaged over what it has.
// `out` is replaced.
template <SampleType T>
void downmix_to_mono_into(std::span<const typename SampleTraits<T>::Storage> samples, std::size_t channels,
                          std::vector<float>& out) {
  out.clear();
  out.reserve((samples.size() + channels - 1) / channels);
  for (std::size_t i = 0; i < samples.size(); i += channels) {
    const std::size_t n = std::min(channels, samples.size() - i);
    float sum = -0.0f;
    for (std::size_t c = 0; c < n; ++c) sum += SampleTraits<T>::to_float(samples[i + c]);
    out.push_back(sum / static_cast<float>(n));
  }
}

// The format-independent rest of the capture path, on mono device-rate samples.
void capture_mono(CaptureContext& context, std::span<const float> mono, const CallbackInfo& info);

template <SampleType T>
void capture_callback(CaptureContext& context, std::span<const typename SampleTraits<T>::Storage> samples,
                      const CallbackInfo& info) {
  record_stream_callback(context.health);
  if (!context.health.active->load()) {
    context.pending.clear();
    return;
  }
  downmix_to_mono_into<T>(samples, context.channels, context.mono);
  capture_mono(context, context.mono, info);
}

// Mixes one device buffer's worth of frames into `mixed` (one value per frame, the last frame may
// be partial), silence when the stream is inactive; then feeds the echo reference.
void render_mixed(RenderContext& context, std::size_t frames, std::vector<float>& mixed, bool& active);
void render_reference(RenderContext& context, std::span<const float> mixed, const CallbackInfo& info);

template <SampleType T>
void render_callback(RenderContext& context, std::span<typename SampleTraits<T>::Storage> buffer,
                     const CallbackInfo& info) {
  record_stream_callback(context.health);
  const std::size_t frames = (buffer.size() + context.channels - 1) / context.channels;
  auto& mixed = context.mixed;
  bool active = true;
  render_mixed(context, frames, mixed, active);
  if (!active) {
    for (auto& s : buffer) s = SampleTraits<T>::silence;
    return;
  }
  // Frame by frame: a division per sample cost more than the conversion.
  for (std::size_t frame = 0, i = 0; i < buffer.size(); ++frame) {
    const auto value = SampleTraits<T>::from_float(mixed[frame]);
    for (std::size_t c = 0; c < context.channels && i < buffer.size(); ++c, ++i) buffer[i] = value;
  }
  render_reference(context, mixed, info);
}

}  // namespace tovren::audio
