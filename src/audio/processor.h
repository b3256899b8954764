// Echo cancellation, noise suppression and gain control through webrtc-audio-processing, on whole
// 10 ms frames of 48,000 Hz mono audio. One processor per engine, shared by both callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "base/error.h"
#include "settings/settings_file.h"

namespace tovren::audio {

struct ProcessingModule;  // the libwebrtc module, hidden from callers

struct AudioProcessor {
  std::mutex mutex;
  std::unique_ptr<ProcessingModule, void (*)(ProcessingModule*)> module{nullptr, nullptr};
  bool echo_cancellation = false;
  bool automatic_gain = false;
  bool noise_suppression = false;
  std::atomic<std::uint32_t> render_delay_ms{0};  // written by the render callback without the mutex
};

std::shared_ptr<AudioProcessor> make_audio_processor(const MediaPreferences& preferences);
// Replaces the module when one of the three switches changed.
void configure_audio_processing(AudioProcessor& processor, const MediaPreferences& preferences);

Status process_capture_block(AudioProcessor& processor, std::span<float> samples, std::uint32_t capture_delay_ms);
Status process_render_reference(AudioProcessor& processor, std::span<const float> samples);

// Float to 16-bit as the module and the call's audio source take it.
std::int16_t float_to_i16(float sample);

}  // namespace tovren::audio
