// The transmit side of the microphone: the cells that decide whether a 10 ms frame is sent
// (push-to-talk or continuous through the gate, voice activation through the detector, mute in
// every mode), the detector itself, the reading of the capture broadcast, and the conversion of a
// frame to the 16-bit samples a call's audio source takes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "audio/capture_channel.h"
#include "audio/frames.h"

namespace tovren {

// Settings are single cells read without a lock; only (quiet_frames, speaking) sit behind the mutex.
struct TransmitCells {
  std::atomic<bool> gate_open{false};
  std::atomic<bool> voice_activity{false};
  std::atomic<float> activation_level{0.05f};
  std::atomic<float> silence_level{0.035f};
  std::atomic<std::uint32_t> hold_ms{250};
  std::atomic<bool> capture_muted{false};
  std::atomic<float> input_level{0.0f};  // RMS of the latest captured block
  std::uint32_t channels = 1;
  std::uint32_t sample_rate = audio::kInternalRate;

  std::mutex state_mutex;
  std::uint64_t quiet_frames = 0;
  bool speaking = false;
};

// The engine's capture cells: the broadcast sender, this copy's own receiver and the shared
// transmit cells. Every copy made with copy_voice_activity_detector receives every block.
struct VoiceActivityDetector {
  std::shared_ptr<TransmitCells> cells = std::make_shared<TransmitCells>();
  audio::CaptureSender sender;
  struct ReceiverSlot {
    std::timed_mutex mutex;
    audio::CaptureReceiver receiver;
  };
  std::shared_ptr<ReceiverSlot> receiver;

  VoiceActivityDetector();  // a new broadcast with its first receiver
};
using CaptureShared = VoiceActivityDetector;

VoiceActivityDetector copy_voice_activity_detector(const VoiceActivityDetector& detector);

// Whether the frame is to be transmitted; advances the detector in voice-activation mode.
bool update_voice_activity(const VoiceActivityDetector& detector, std::span<const float> samples);
bool is_transmitting(const VoiceActivityDetector& detector);
void reset_voice_activity_state(const VoiceActivityDetector& detector);

// The call's local audio settings as the transmit cells hold them. Percentages map to levels as
// percent / 100 × 0.1; the silence level never exceeds the activation level less one percent.
struct TransmitSettings {
  std::uint8_t activation_percent = 50;
  std::uint8_t silence_percent = 35;
  std::uint64_t hold_ms = 250;
  bool voice_activation = false;
  bool capture_muted = false;  // muted, deafened or microphone test running
  bool gate_open = false;      // push-to-talk held, or continuous transmission
};
void apply_transmit_settings(const VoiceActivityDetector& detector, const TransmitSettings& settings);

// The next block on this copy's subscription. A lagging subscription skips to the blocks sent from
// now on and resets voice activity.
struct NextCaptureBlock {
  enum class Kind : std::uint8_t { Block, Closed, TimedOut } kind = Kind::TimedOut;
  audio::CaptureBlock block;
};
NextCaptureBlock next_capture_block(const VoiceActivityDetector& detector,
                                    std::chrono::steady_clock::time_point deadline);

// One frame for the call's audio source: clipped and scaled to 16 bits while `transmit` is set
// (never -32768, NaN gives 0), digital silence otherwise, so the track keeps its timing.
std::vector<std::int16_t> convert_block_for_transmission(std::span<const float> samples, bool transmit);

}  // namespace tovren
