/*
 * Holds what the audio hosts have in common: names and error sentences, the choice of host, the
 * check of a stream request and the size of a sample. The choice tries PulseAudio first and falls
 * back to ALSA, whose host can always be created. Backends run the request check before they open
 * a device, and size their buffers from the sample size.
 */
#include "audio/hardware.h"

#include "audio/hardware_backends.h"

namespace tovren::audio {

std::string_view host_word(HostKind kind) { return kind == HostKind::PulseAudio ? "pulseaudio" : "alsa"; }

std::string alsa_display_name(std::string_view pcm_name, const char* description) {
  std::string_view line = description ? std::string_view(description) : std::string_view();
  // Without a line feed, find gives npos and substr keeps the whole text. "USB Mic\r\nFront"
  // becomes "USB Mic"; "\nFront" leaves an empty line, so the PCM name is used.
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line.empty() ? pcm_name : line);
}

std::string_view direction_word(Direction direction) {
  return direction == Direction::Input ? "microphone" : "speaker";
}

std::string DeviceError::text() const {
  // A backend's own message wins over the general sentence for the kind.
  if (!detail.empty()) return detail;
  switch (kind) {
    case DeviceErrorKind::DeviceBusy:
      return "The requested device is temporarily busy. Another application or stream may be using it.";
    case DeviceErrorKind::RouteChanged:
      return "The audio route changed. The stream was automatically rerouted to a different device.";
    case DeviceErrorKind::DeviceNotAvailable:
      return "The requested audio device is not available. It may have been disconnected.";
    case DeviceErrorKind::HostNotAvailable:
      return "The requested audio host is not available. The subsystem or daemon may not be installed or running.";
    case DeviceErrorKind::InvalidInput:
      return "Invalid input or argument.";
    case DeviceErrorKind::PermissionDenied:
      return "Permission denied. Grant the required access and retry.";
    case DeviceErrorKind::RealtimeDenied:
      return "Real-time scheduling was refused for the audio thread. Audio may be subject to increased latency or "
             "glitches under load.";
    case DeviceErrorKind::ResourceLimit:
      return "An OS resource limit was reached. Freeing resources and retrying may succeed.";
    case DeviceErrorKind::StreamInvalidated:
      return "The stream configuration is no longer valid and must be rebuilt.";
    case DeviceErrorKind::ConfigNotSupported:
      return "The requested stream configuration is not supported by the device.";
    case DeviceErrorKind::OperationNotSupported:
      return "The requested operation is not supported.";
    case DeviceErrorKind::Xrun:
      return "A buffer underrun or overrun occurred.";
    case DeviceErrorKind::Backend:
      return "The audio backend returned an unclassified error.";
    case DeviceErrorKind::Other:
      break;
  }
  return "An error occurred.";
}

DeviceResult<std::unique_ptr<AudioHost>> create_audio_host(HostKind kind) {
  if (kind == HostKind::PulseAudio) return create_pulse_host();
  return create_alsa_host();
}

std::unique_ptr<AudioHost> default_audio_host() {
  if (auto pulse = create_pulse_host()) return std::move(*pulse);
  // Dereferenced without a check, which relies on create_alsa_host returning a host even when
  // libasound cannot be loaded. The PulseAudio error is dropped here.
  return std::move(*create_alsa_host());
}

DeviceError check_stream_request(const StreamRequest& request) {
  if (request.channels == 0) return {DeviceErrorKind::InvalidInput, "channel count must be at least 1"};
  if (request.sample_rate == 0) return {DeviceErrorKind::InvalidInput, "sample rate must be at least 1 Hz"};
  if (request.buffer_frames && *request.buffer_frames == 0)
    return {DeviceErrorKind::InvalidInput, "buffer size must be greater than 0"};
  // An empty detail means the request is valid. Callers must test detail and not kind, since Other
  // is also a real error kind; each refusal above therefore needs a text.
  return {DeviceErrorKind::Other, ""};
}

std::size_t sample_bytes(SampleType type) {
  switch (type) {
    case SampleType::I8: case SampleType::U8: return 1;
    case SampleType::I16: case SampleType::U16: return 2;
    case SampleType::F64: return 8;
    // Covers the 32-bit types and also I24, whose 24 bits travel in a 32-bit sample.
    default: return 4;
  }
}

}  // namespace tovren::audio
