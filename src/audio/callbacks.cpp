/*
 * Moves audio between the device's callbacks and the engine, regrouping device buffers into whole
 * frames of kFrameSamples. Capture resamples, processes, applies the gain, measures the level and
 * sends the block on; rendering mixes one buffer and then passes that mix to the same kind of
 * processor as echo reference. Samples short of a frame wait in the context for the next call.
 */
#include "audio/callbacks.h"

#include <algorithm>

namespace tovren::audio {

std::uint32_t latency_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  if (to <= from) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  // Capped before the cast, so a long gap cannot wrap in 32 bits.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, 1000));
}

void capture_mono(CaptureContext& context, std::span<const float> mono, const CallbackInfo& info) {
  resample_linear_into(context.resampler, mono, context.pending);
  // With 480-sample frames, 1,100 pending samples give a block of 960 and leave 140.
  const std::size_t whole = context.pending.size() / kFrameSamples * kFrameSamples;
  if (whole == 0) return;
  CaptureBlock block(context.pending.begin(), context.pending.begin() + static_cast<std::ptrdiff_t>(whole));
  context.pending.erase(context.pending.begin(), context.pending.begin() + static_cast<std::ptrdiff_t>(whole));

  if (auto processed = process_capture_block(*context.processor, block, latency_ms(info.stream, info.callback));
      !processed) {
    store_stream_error(context.health, "Microphone processing failed: " + processed.error().full_text() +
                                           ". Retry audio or disable processing in Voice settings.");
    // A failed block goes out as silence of the same length, so unprocessed sound is not sent and
    // the timing holds.
    std::fill(block.begin(), block.end(), 0.0f);
  }
  const float gain = context.gain->load();
  float squares = 0.0f;
  for (auto& s : block) {
    // Clamped before squaring, so the level describes what is sent.
    s = std::clamp(s * gain, -1.0f, 1.0f);
    squares += s * s;
  }
  context.cells->input_level.store(std::sqrt(squares / static_cast<float>(block.size())));
  context.sender.send(std::move(block));
}

void render_mixed(RenderContext& context, std::size_t frames, std::vector<float>& mixed, bool& active) {
  if (!context.health.active->load()) {
    // Leftovers from before the stop must not be joined to later audio.
    context.pending_reference.clear();
    active = false;
    return;
  }
  const bool playback = context.mixer.playback_enabled->load();
  mixed.resize(frames);
  std::lock_guard lock(context.mixer.mixer->mutex);  // once per device buffer
  trim_playback_backlogs(context.mixer.mixer->state, frames);
  mix_block(context.mixer.mixer->state, playback, mixed);
}

void render_reference(RenderContext& context, std::span<const float> mixed, const CallbackInfo& info) {
  // Playback lies after the callback, so the order is the reverse of capture's.
  context.processor->render_delay_ms.store(latency_ms(info.callback, info.stream));
  auto& pending = context.pending_reference;
  resample_linear_into(context.resampler, mixed, pending);
  const std::size_t whole = pending.size() / kFrameSamples * kFrameSamples;
  if (whole == 0) return;
  const auto status = process_render_reference(*context.processor, std::span<const float>(pending.data(), whole));
  // Erased before the status is looked at, so a failed reference is dropped, not retried.
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
  if (!status)
    store_stream_error(context.health,
                       "Speaker echo reference failed: " + status.error().full_text() + ". Retry audio in Voice settings.");
}

}  // namespace tovren::audio
