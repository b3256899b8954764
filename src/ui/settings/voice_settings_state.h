// The Voice & Video page's slice of the root state: the listed audio devices, the preference change
// being applied, and the microphone test with its open engine. Nothing here is saved.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_file.h"

class QImage;

namespace tovren::audio {
struct AudioEngine;
}
namespace tovren::video {
struct CameraStream;
}

namespace tovren::ui {

// 0 level monitor requested, 1 echo test requested (until its devices are open or failed), 2 settled.
enum class MicrophoneTestKind : std::uint8_t { LevelMonitor = 0, EchoTest = 1, Settled = 2 };

struct MicrophoneTestState {
  MicrophoneTestKind kind = MicrophoneTestKind::Settled;
  // Raised by every start and stop, so an opening or a poll of an older test is dropped.
  std::uint64_t generation = 0;
  std::shared_ptr<audio::AudioEngine> echo_session;
  std::shared_ptr<audio::AudioEngine> level_monitor;
  std::uint8_t level = 0;  // percent; 0 while no test runs
  std::optional<std::string> error;
};

// The camera test: the open camera, or its opening, and its latest frame as the page draws it.
struct CameraPreviewState {
  std::shared_ptr<video::CameraStream> stream;
  bool starting = false;
  // Raised by every stop, so an opening or a poll of an older preview is dropped.
  std::uint64_t generation = 0;
  std::shared_ptr<const QImage> frame;
  std::optional<std::string> error;
};

struct VoiceSettingsState {
  // In the order the listing returned them; replaced only by a successful listing.
  std::vector<DeviceChoice> microphones;
  std::vector<DeviceChoice> speakers;
  std::vector<DeviceChoice> cameras;
  bool devices_refreshing = false;
  std::uint64_t device_list_generation = 0;
  std::optional<std::string> media_error;
  MicrophoneTestState microphone_test;
  CameraPreviewState camera_preview;
};

}  // namespace tovren::ui
