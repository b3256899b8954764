// The audio device layer: the PulseAudio sound server over its native protocol and ALSA directly.
// Hosts enumerate devices, report a device's default configuration and build streams whose data
// callbacks run on a thread of the stream's own, with interleaved samples of the stream's type.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/callbacks.h"
#include "audio/sample_format.h"

namespace tovren::audio {

enum class HostKind : std::uint8_t { Alsa, PulseAudio };
std::string_view host_word(HostKind kind);  // "alsa", "pulseaudio"

enum class Direction : std::uint8_t { Input, Output };
std::string_view direction_word(Direction direction);  // "microphone", "speaker"

enum class DeviceErrorKind : std::uint8_t {
  DeviceBusy, RouteChanged, DeviceNotAvailable, HostNotAvailable, InvalidInput, PermissionDenied,
  RealtimeDenied, ResourceLimit, StreamInvalidated, ConfigNotSupported, OperationNotSupported, Xrun,
  Backend, Other
};

struct DeviceError {
  DeviceErrorKind kind = DeviceErrorKind::Other;
  std::string detail;
  // The detail text when there is one, else the sentence of the kind.
  std::string text() const;
};

template <typename T>
using DeviceResult = std::expected<T, DeviceError>;

struct AudioDevice {
  HostKind host = HostKind::Alsa;
  std::string name;  // the host's own name: the PulseAudio source or sink name, the ALSA PCM name
  std::string display_name;
  bool input = false;
  bool output = false;
};

// The name an ALSA device is shown by: the first line of its description (without a carriage
// return before the line feed), else its PCM name when the description is missing or that line empty.
std::string alsa_display_name(std::string_view pcm_name, const char* description);

struct DeviceConfig {
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 48000;
  SampleType sample_type = SampleType::I16;
};

struct StreamRequest {
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 48000;
  SampleType sample_type = SampleType::I16;
  std::optional<std::uint32_t> buffer_frames;  // none: the host's default
};

// Interleaved samples of the stream's type: `samples` is the number of samples, not bytes.
using InputDataCallback = std::function<void(const void* data, std::size_t samples, const CallbackInfo& info)>;
using OutputDataCallback = std::function<void(void* data, std::size_t samples, const CallbackInfo& info)>;
using StreamErrorCallback = std::function<void(const DeviceError& error)>;

// A built stream; releasing it stops and closes the device stream.
class DeviceStream {
 public:
  virtual ~DeviceStream() = default;
  virtual DeviceResult<void> start() = 0;
  // How often an output stream's device ran out of samples to play; 0 where the host does not say.
  virtual std::uint64_t underruns() const { return 0; }
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  virtual HostKind kind() const = 0;
  virtual DeviceResult<std::vector<AudioDevice>> devices() = 0;
  virtual std::optional<AudioDevice> default_device(Direction direction) = 0;
  virtual std::optional<AudioDevice> find_device(const std::string& name) = 0;
  virtual DeviceResult<DeviceConfig> default_config(const AudioDevice& device, Direction direction) = 0;
  virtual DeviceResult<std::unique_ptr<DeviceStream>> build_input_stream(const AudioDevice& device,
                                                                         const StreamRequest& request,
                                                                         InputDataCallback data,
                                                                         StreamErrorCallback error) = 0;
  virtual DeviceResult<std::unique_ptr<DeviceStream>> build_output_stream(const AudioDevice& device,
                                                                          const StreamRequest& request,
                                                                          OutputDataCallback data,
                                                                          StreamErrorCallback error) = 0;
};

DeviceResult<std::unique_ptr<AudioHost>> create_audio_host(HostKind kind);
// PulseAudio when a server answers, otherwise ALSA.
std::unique_ptr<AudioHost> default_audio_host();

}  // namespace tovren::audio
