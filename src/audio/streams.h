// Device choice, listing and the opening of microphone and speaker streams for an engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/hardware.h"
#include "audio/mixer.h"
#include "audio/processor.h"
#include "audio/stream_health.h"
#include "audio/voice.h"
#include "base/error.h"
#include "settings/settings_file.h"

namespace tovren::audio {

struct MicrophoneStream {
  std::unique_ptr<DeviceStream> stream;
  StreamHealth health;
  std::uint32_t sample_rate = kInternalRate;
};

struct SpeakerStream {
  std::unique_ptr<DeviceStream> stream;
  StreamHealth health;
  std::uint32_t sample_rate = kInternalRate;
};

// What a media device worker needs to open new streams for an engine: copies and shared cells only.
struct DeviceSwitchRequest {
  MediaPreferences preferences;
  VoiceActivityDetector capture;
  MixerHandle mixer;
  std::shared_ptr<std::atomic<float>> input_gain;
  std::shared_ptr<AudioProcessor> processor;
  bool reopen_input = false;
  bool reopen_output = false;
  bool keep_going = false;
};

struct OpenedStreams {
  std::optional<MicrophoneStream> input;
  std::optional<SpeakerStream> output;
  MediaPreferences preferences;
  std::optional<std::string> input_error;
  std::optional<std::string> output_error;
  bool input_requested = false;
  bool output_requested = false;
};

struct AudioDeviceLists {
  std::vector<DeviceChoice> microphones;  // PulseAudio monitor sources left out
  std::vector<DeviceChoice> speakers;
};

// "host:device" with the host word in any letter case; the device part may hold further ':'.
Result<std::pair<HostKind, std::string>> parse_device_id(const std::string& id);
bool is_not_monitor_device(const AudioDevice& device);
DeviceChoice device_choice_for(const AudioDevice& device);
// PulseAudio: a fixed max(rate / 100, 1) frames (10 ms); ALSA: the host's default.
std::optional<std::uint32_t> buffer_frames_for(const AudioDevice& device, std::uint32_t sample_rate);

Result<AudioDeviceLists> list_audio_devices();

// A device of the saved choice's host (a host of the other kind is made for the lookup) or the
// given host's default device.
struct ResolvedDevice {
  AudioDevice device;
  std::unique_ptr<AudioHost> own_host;  // set when the device belongs to another host than the given one
};
Result<ResolvedDevice> resolve_audio_device(AudioHost& host, const std::optional<DeviceChoice>& choice,
                                            Direction direction);

Result<MicrophoneStream> open_microphone_stream(AudioHost& host, const std::optional<DeviceChoice>& choice,
                                                const VoiceActivityDetector& capture,
                                                std::shared_ptr<std::atomic<float>> input_gain,
                                                std::shared_ptr<AudioProcessor> processor);
Result<SpeakerStream> open_speaker_stream(AudioHost& host, const std::optional<DeviceChoice>& choice,
                                          const MixerHandle& mixer, std::shared_ptr<AudioProcessor> processor);
// Runs on a media device worker: both sides on the default host as the request asks.
Result<OpenedStreams> open_requested_streams(DeviceSwitchRequest request);

}  // namespace tovren::audio
