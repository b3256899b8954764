/*
 * Decides whether captured audio is sent and converts it to 16-bit samples.
 * apply_transmit_settings writes the settings cells, update_voice_activity runs the detector over
 * a block and is_transmitting reads the verdict. The detector's own state is guarded by
 * state_mutex and shared by copies, while next_capture_block reads through a receiver slot.
 */
#include "audio/voice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovren {

VoiceActivityDetector::VoiceActivityDetector() : receiver(std::make_shared<ReceiverSlot>()) {
  receiver->receiver = sender.subscribe();
}

// A plain copy would share the receiver slot too; this one shares cells and sender but subscribes
// anew.
VoiceActivityDetector copy_voice_activity_detector(const VoiceActivityDetector& detector) {
  VoiceActivityDetector copy;  // made with a channel of its own, replaced below
  copy.cells = detector.cells;
  copy.sender = detector.sender;
  copy.receiver = std::make_shared<VoiceActivityDetector::ReceiverSlot>();
  copy.receiver->receiver = copy.sender.subscribe();
  return copy;
}

bool update_voice_activity(const VoiceActivityDetector& detector, std::span<const float> samples) {
  auto& c = *detector.cells;
  {
    std::lock_guard lock(c.state_mutex);
    if (c.capture_muted.load() || !c.voice_activity.load()) {
      c.quiet_frames = 0;
      c.speaking = false;
    } else if (!samples.empty()) {
      double sum = 0.0;
      for (float s : samples) sum += static_cast<double>(s) * static_cast<double>(s);
      const auto level = static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
      // Interleaved samples become frames; the lower bound prevents division by zero.
      const std::uint64_t frames = samples.size() / std::max<std::uint32_t>(c.channels, 1);
      // Two thresholds stop flutter: with the defaults, a level of 0.04 does not start speech
      // (0.05 needed), yet keeps running speech alive (above 0.035).
      if (!c.speaking) {
        c.speaking = level >= c.activation_level.load();
        c.quiet_frames = 0;
      }
      if (c.speaking) {
        // Zero is tested apart because silence_level may itself be 0, and nothing lies below that.
        if (level == 0.0f || c.silence_level.load() > level) {
          c.quiet_frames = c.quiet_frames > std::numeric_limits<std::uint64_t>::max() - frames
                               ? std::numeric_limits<std::uint64_t>::max()
                               : c.quiet_frames + frames;
          // 250 ms at 48000 Hz is 12000 frames, so 25 quiet blocks of 480 end speech.
          const std::uint64_t hold = static_cast<std::uint64_t>(c.hold_ms.load()) * c.sample_rate / 1000;
          if (c.quiet_frames >= hold) c.speaking = false;
        } else {
          c.quiet_frames = 0;
        }
      }
    }
  }
  // Called after the lock is released, since it may take the same non-recursive mutex.
  return is_transmitting(detector);
}

bool is_transmitting(const VoiceActivityDetector& detector) {
  auto& c = *detector.cells;
  if (c.capture_muted.load()) return false;
  if (!c.voice_activity.load()) return c.gate_open.load();
  std::lock_guard lock(c.state_mutex);
  return c.speaking;
}

void reset_voice_activity_state(const VoiceActivityDetector& detector) {
  auto& c = *detector.cells;
  std::lock_guard lock(c.state_mutex);
  c.quiet_frames = 0;
  c.speaking = false;
}

void apply_transmit_settings(const VoiceActivityDetector& detector, const TransmitSettings& s) {
  auto& c = *detector.cells;
  const unsigned activation = s.activation_percent;
  // Activation 30 with silence 35 gives 29; the zero case avoids unsigned wraparound.
  const unsigned silence = std::min(activation == 0 ? 0u : activation - 1, static_cast<unsigned>(s.silence_percent));
  c.activation_level = static_cast<float>(activation) / 100.0f * 0.1f;
  c.silence_level = static_cast<float>(silence) / 100.0f * 0.1f;
  c.hold_ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.hold_ms, 2000));
  // The exchange returns the former mode, so a change clears detector state left from before.
  const bool mode_changed = c.voice_activity.exchange(s.voice_activation) != s.voice_activation;
  c.capture_muted = s.capture_muted;
  c.gate_open = s.gate_open;
  if (s.capture_muted || mode_changed) reset_voice_activity_state(detector);
}

NextCaptureBlock next_capture_block(const VoiceActivityDetector& detector,
                                    std::chrono::steady_clock::time_point deadline) {
  auto& slot = *detector.receiver;
  // One deadline covers both the wait for the slot and the wait for a block.
  std::unique_lock lock(slot.mutex, std::defer_lock);
  if (!lock.try_lock_until(deadline)) return {};
  for (;;) {
    auto got = slot.receiver.receive_until(deadline);
    switch (got.kind) {
      case audio::CaptureReceiveKind::Block:
        return {NextCaptureBlock::Kind::Block, std::move(got.block)};
      case audio::CaptureReceiveKind::Closed:
        return {NextCaptureBlock::Kind::Closed, {}};
      case audio::CaptureReceiveKind::TimedOut:
        return {};
      case audio::CaptureReceiveKind::Lagged:
        // Skip everything still queued: the subscription starts again with the next block sent.
        slot.receiver = detector.sender.subscribe();
        reset_voice_activity_state(detector);
        break;
    }
  }
}

std::vector<std::int16_t> convert_block_for_transmission(std::span<const float> samples, bool transmit) {
  std::vector<std::int16_t> out(samples.size(), 0);
  if (!transmit) return out;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float s = samples[i];
    // A NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(s)) continue;
    // Full scale maps to 32767 and -32767; 0.5 is truncated to 16383.
    const float v = std::clamp(s, -1.0f, 1.0f) * 32767.0f;
    out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
  return out;
}

}  // namespace tovren
