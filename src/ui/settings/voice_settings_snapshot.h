// What the audio half of the Voice & Video page draws: the microphone and speaker choosers, the
// audio problem line, the microphone test with its meter, the processing switches and the refresh.
#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <memory>

#include "call/call_controller.h"
#include "settings/settings_file.h"
#include "ui/pickers/option_menus.h"

namespace tovren::ui {

struct DeviceChooserSnapshot {
  int kind = 0;         // 0 microphone, 1 speaker, 2 camera: the element id's number
  std::string label;    // "Microphone", "Speaker", "Camera"
  std::string text;     // the closed text: the choice, "System default", " (unavailable)"
  bool refreshing = false;
  bool enabled = true;  // off while a preference change is applied
  std::vector<pickers::MenuEntry<std::optional<DeviceChoice>>> entries;

  bool operator==(const DeviceChooserSnapshot&) const = default;
};

// The voice-activity block (voice-activity mode only): the three parameters and the level bar.
struct VoiceActivitySnapshot {
  bool shown = false;
  std::string hold_text;       // "250 ms"
  std::string silence_text;    // "35%"
  std::string threshold_text;  // "50%"
  int level = 0;               // percent: the call's input level, else the microphone test's
  int silence = 0;
  int activation = 0;
  bool transmitting = false;   // the level reaches the activation threshold

  bool operator==(const VoiceActivitySnapshot&) const = default;
};

// One person of the current call with their volume and the two step buttons.
struct ParticipantVolumeSnapshot {
  std::string user_id;
  std::string text;  // "name: 90%"
  int percent = 100;

  bool operator==(const ParticipantVolumeSnapshot&) const = default;
};

struct VoiceSettingsSnapshot {
  DeviceChooserSnapshot microphone;
  DeviceChooserSnapshot speaker;
  std::optional<std::string> problem;
  bool refreshing = false;
  std::string refresh_label;  // "Refresh devices", "Refreshing devices…"
  std::array<bool, 3> processing{};  // echo cancellation, noise suppression, automatic gain control
  bool processing_enabled = true;
  // The microphone test.
  bool test_running = false;
  std::string test_button_text;   // "Mic Test", "Starting…", "Stop Test"
  std::string test_button_label;  // "Test microphone", "Stop microphone test"
  std::string test_status;
  bool test_status_error = false;
  int test_level = 0;  // percent
  int lit_bars = 0;
  // The camera and its preview.
  DeviceChooserSnapshot camera;
  std::string preview_button_text;  // "Test video", "Stop preview"
  bool preview_enabled = true;      // off while the call sends the camera or a device change runs
  std::optional<std::string> camera_error;
  bool preview_shown = false;       // starting, running or holding a frame
  std::shared_ptr<const QImage> preview_frame;
  VoiceActivitySnapshot voice_activity;
  // "People in this call": shown while the call's room is in the room list; the user is left out.
  bool people_shown = false;
  std::vector<ParticipantVolumeSnapshot> people;

  bool operator==(const VoiceSettingsSnapshot&) const = default;
};

// What the page shows of the running call beside its snapshot, read by the root.
struct VoiceCallReadings {
  std::uint8_t input_level = 0;  // the microphone's level in the connected call, 0 to 100
  std::map<std::string, std::int16_t> participant_volumes;  // by user id; 100 without an entry
};

struct RootState;
VoiceSettingsSnapshot build_voice_settings_snapshot(const RootState& state, const CallSnapshot& call = {},
                                                    const VoiceCallReadings& readings = {});

}  // namespace tovren::ui
