/*
 * Runs 48,000 Hz mono audio through the WebRTC processing module, which cancels echo, levels gain
 * and suppresses noise as the preferences choose. Microphone blocks are rewritten in place, while
 * speaker blocks are only shown to the module as the echo reference. Both paths and any change of
 * settings share one AudioProcessor and take turns on its mutex. Its three flags record what was
 * asked for and its module what could be built, so flags set without a module mean the library is
 * unavailable.
 */
#include "audio/processor.h"

#include <algorithm>
#include <cmath>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include "audio/frames.h"
#include "base/loaded_library.h"
#include "base/logging.h"

namespace tovren::audio {

struct ProcessingModule {
  std::unique_ptr<webrtc::AudioProcessing> apm;
};

namespace {

// libwebrtc_audio_processing, opened with the first module a call makes (base/loaded_library.h).
// Its one entry point is a C++ static member, looked up by its mangled name; the module's other
// functions are virtual and reached through the object it makes.
struct ProcessingLibrary {
  static constexpr const char* soname = "libwebrtc_audio_processing.so.1";
  webrtc::AudioProcessing* (*create)() = nullptr;  // webrtc::AudioProcessing::Create()
  void resolve(LibraryEntries& entries) { entries.resolve("_ZN6webrtc15AudioProcessing6CreateEv", create); }
};

// A new module, or none where the library cannot be opened (its error then written to the log
// once; the processing functions answer that processing is unavailable).
webrtc::AudioProcessing* create_processing() {
  // Runs once per process, and a failure is kept like a success: later calls return null without
  // trying to open the library again.
  static const auto library = [] {
    auto loaded = loaded_library<ProcessingLibrary>();
    if (!loaded) log_target("tovren::audio")->error("audio processing is unavailable: {}", loaded.error());
    return loaded;
  }();
  return library ? (*library)->create() : nullptr;
}

void release_module(ProcessingModule* module) { delete module; }

// A module for 48,000 Hz mono 10 ms frames with the chosen components; none when all are off.
std::unique_ptr<ProcessingModule, void (*)(ProcessingModule*)> make_module(bool echo, bool gain, bool noise) {
  // A null result has two meanings, nothing chosen or no library; callers tell them apart by the
  // flags they store beside it.
  std::unique_ptr<ProcessingModule, void (*)(ProcessingModule*)> module(nullptr, release_module);
  if (!echo && !gain && !noise) return module;
  std::unique_ptr<webrtc::AudioProcessing> apm(create_processing());
  if (!apm) return module;
  apm->Initialize(kInternalRate, kInternalRate, kInternalRate, webrtc::AudioProcessing::kMono,
                  webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono);
  // Not a setting of its own: it runs whenever at least one component is on.
  apm->high_pass_filter()->Enable(true);
  // Off because no drift figures are ever passed to the module, which would need them for each
  // frame.
  apm->echo_cancellation()->enable_drift_compensation(false);
  apm->echo_cancellation()->Enable(echo);
  if (echo) apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
  apm->noise_suppression()->Enable(noise);
  if (noise) apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
  if (gain) {
    apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    // Given as a positive number, so 3 means 3 dB below full scale.
    apm->gain_control()->set_target_level_dbfs(3);
    apm->gain_control()->set_compression_gain_db(9);
    apm->gain_control()->enable_limiter(true);
  }
  apm->gain_control()->Enable(gain);
  module.reset(new ProcessingModule{std::move(apm)});
  return module;
}

// Reads exactly kFrameSamples samples, so the span must hold at least that many.
void fill_frame(webrtc::AudioFrame& frame, std::span<const float> samples) {
  frame.sample_rate_hz_ = static_cast<int>(kInternalRate);
  frame.num_channels_ = 1;
  frame.samples_per_channel_ = kFrameSamples;
  for (std::size_t i = 0; i < kFrameSamples; ++i) frame.data_[i] = float_to_i16(samples[i]);
}

}  // namespace

std::int16_t float_to_i16(float sample) {
  // Clamping lets NaN through, and converting it to an integer is undefined. Other values are
  // truncated: 0.5 becomes 16,383, and -1.0 becomes -32,767.
  if (std::isnan(sample)) return 0;
  const float v = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

std::shared_ptr<AudioProcessor> make_audio_processor(const MediaPreferences& preferences) {
  auto processor = std::make_shared<AudioProcessor>();
  processor->module = make_module(preferences.echo_cancellation_opt_in, preferences.automatic_gain,
                                  preferences.noise_suppression_opt_in);
  // The flags are stored even when no module could be made, so that processing reports an error
  // instead of quietly passing audio through.
  processor->echo_cancellation = preferences.echo_cancellation_opt_in;
  processor->automatic_gain = preferences.automatic_gain;
  processor->noise_suppression = preferences.noise_suppression_opt_in;
  return processor;
}

void configure_audio_processing(AudioProcessor& processor, const MediaPreferences& preferences) {
  // Declared before the lock, so it is destroyed after the lock is released and the audio threads
  // do not wait while the old module is torn down.
  std::unique_ptr<ProcessingModule, void (*)(ProcessingModule*)> old(nullptr, release_module);
  std::lock_guard lock(processor.mutex);
  // Unchanged preferences keep the running module, and with it what it has learned of the echo and
  // noise; a rebuilt one starts from nothing.
  if (processor.echo_cancellation == preferences.echo_cancellation_opt_in &&
      processor.automatic_gain == preferences.automatic_gain &&
      processor.noise_suppression == preferences.noise_suppression_opt_in)
    return;
  old = std::move(processor.module);
  processor.module = make_module(preferences.echo_cancellation_opt_in, preferences.automatic_gain,
                                 preferences.noise_suppression_opt_in);
  processor.echo_cancellation = preferences.echo_cancellation_opt_in;
  processor.automatic_gain = preferences.automatic_gain;
  processor.noise_suppression = preferences.noise_suppression_opt_in;
}

// Accepts several frames at once: 960 samples are handled as two of 480. If a frame fails, those
// before it have already been rewritten and the rest are untouched.
Status process_capture_block(AudioProcessor& processor, std::span<float> samples, std::uint32_t capture_delay_ms) {
  if (samples.empty() || samples.size() % kFrameSamples != 0)
    return fail("Audio processing requires complete 10 ms frames");
  std::lock_guard lock(processor.mutex);
  // With everything off the samples pass unchanged and this counts as success, so it must come
  // before the check for a module.
  if (!processor.echo_cancellation && !processor.automatic_gain && !processor.noise_suppression) return {};
  if (!processor.module) return fail("Audio processing is unavailable");
  auto& apm = *processor.module->apm;
  // Echo reaches the microphone after both the playback and the capture delay, so 20 ms and 30 ms
  // give 50. The sum is taken in 64 bits so that two large values cannot wrap.
  const std::uint64_t sum = static_cast<std::uint64_t>(capture_delay_ms) + processor.render_delay_ms.load();
  const auto delay = static_cast<int>(std::min<std::uint64_t>(sum, 1000));
  webrtc::AudioFrame frame;
  for (std::size_t at = 0; at < samples.size(); at += kFrameSamples) {
    // Set again for every frame, because the module forgets the delay after each one it processes.
    if (apm.set_stream_delay_ms(delay) != webrtc::AudioProcessing::kNoError) return fail("Failed to set stream delay");
    fill_frame(frame, samples.subspan(at, kFrameSamples));
    if (apm.ProcessStream(&frame) != webrtc::AudioProcessing::kNoError) return fail("Failed to process stream");
    // Divides by the same 32,767 that float_to_i16 multiplies by, so the round trip leaves the
    // level unchanged.
    for (std::size_t i = 0; i < kFrameSamples; ++i) samples[at + i] = static_cast<float>(frame.data_[i]) / 32767.0f;
  }
  return {};
}

Status process_render_reference(AudioProcessor& processor, std::span<const float> samples) {
  if (samples.empty() || samples.size() % kFrameSamples != 0)
    return fail("Echo reference requires complete 10 ms frames");
  std::lock_guard lock(processor.mutex);
  // Only the echo canceller needs the reference, so with gain or noise suppression alone the
  // speaker's audio is skipped.
  if (!processor.echo_cancellation) return {};
  if (!processor.module) return fail("Audio processing is unavailable");
  webrtc::AudioFrame frame;
  for (std::size_t at = 0; at < samples.size(); at += kFrameSamples) {
    fill_frame(frame, samples.subspan(at, kFrameSamples));
    // The frame is a converted copy, so the caller's samples stay as they were.
    if (processor.module->apm->ProcessReverseStream(&frame) != webrtc::AudioProcessing::kNoError)
      return fail("Failed to process reverse stream");
  }
  return {};
}

}  // namespace tovren::audio
