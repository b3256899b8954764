// The audio engine: one open pairing of a microphone stream and a speaker stream with what they
// share (the output mixer, the capture cells, input gain and audio processing). Device switching
// gives it new streams in place, so the call's microphone feed and the monitor keep running across
// a change.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/mixer.h"
#include "audio/processor.h"
#include "audio/streams.h"
#include "audio/voice.h"
#include "base/error.h"
#include "settings/settings_file.h"

namespace tovren::audio {

struct AudioEngine {
  std::optional<MicrophoneStream> input;
  std::optional<SpeakerStream> output;
  std::optional<std::string> input_problem;
  std::optional<std::string> output_problem;
  MediaPreferences preferences;
  std::shared_ptr<std::atomic<float>> input_gain = std::make_shared<std::atomic<float>>(1.0f);
  std::shared_ptr<AudioProcessor> processor;
  VoiceActivityDetector capture;  // the capture cells and transmit controls
  std::shared_ptr<std::atomic<bool>> monitor_stop = std::make_shared<std::atomic<bool>>(false);
  MixerHandle mixer;
  std::thread monitor_thread;
  bool capture_wanted = true;

  AudioEngine() = default;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;
  // Stops the monitor first, then deactivates and closes the input and the output stream.
  ~AudioEngine();
};

// Runs on a media device worker. With keep_going a failed side becomes the engine's problem text;
// without it any failed side fails the whole open.
Result<std::unique_ptr<AudioEngine>> open_audio_engine(const MediaPreferences& preferences, bool capture_wanted,
                                                       bool keep_going);
// Nothing when neither side's device changed (and, with repair, neither side has a problem).
std::optional<DeviceSwitchRequest> prepare_device_switch(const AudioEngine& engine,
                                                         const MediaPreferences& preferences, bool repair);
void install_engine_streams(AudioEngine& engine, OpenedStreams opened);
void apply_media_preferences_to_engine(AudioEngine& engine, const MediaPreferences& preferences);
// The input side's problem and the output side's, joined by a space; a failed input zeroes the level
// and resets voice activity.
std::optional<std::string> audio_engine_problem(AudioEngine& engine);

// Closes a replaced stream on a "tovren-media-cleanup" thread, never blocking the caller.
void dispose_stream_off_thread(std::unique_ptr<DeviceStream> stream);

}  // namespace tovren::audio
