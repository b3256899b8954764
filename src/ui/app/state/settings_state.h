// The settings family's slices of the root state, one section each.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "ui/session_port/devices.h"
#include "ui/session_port/security.h"
#include "ui/session_port/session_port.h"

// The Devices page's other devices: renaming one and signing one out, one action at a time; a
// sign-out the homeserver wants the account password for waits for it on that device's card.
namespace tovren::ui {

struct OtherDeviceActions {
  std::optional<std::string> renaming;     // the device whose name field shows
  std::string name_text;                   // that name field, as typed
  std::optional<std::string> signing_out;  // the device whose sign-out waits for the password
  std::optional<port::PasswordStep> sign_out_step;
  bool busy = false;
  std::string notice;  // the last action's result, under "Other devices"
};

}  // namespace tovren::ui

// The Devices page's security section: the verification set-up and the key backup operations in
// flight, their notice lines, and a recovery key still waiting to be saved. Nothing here is saved;
// an account switch starts it over.
namespace tovren::ui {

struct SecuritySectionState {
  bool verification_busy = false;
  // The homeserver asked for the account password; the next set-up sends it.
  std::optional<port::PasswordStep> pending_verification_setup;
  std::string verification_notice;
  bool key_backup_busy = false;  // upload, reconnect, enable and reset exclude one another
  std::string backup_notice;
  // Shown once for saving, in the section only; never logged or written anywhere else.
  std::optional<std::string> new_recovery_key;
  // "Reset recovery?" is open; it acts only for the session it was opened under.
  bool reset_confirmation_open = false;
  SessionHandle reset_confirmation_session;
};

}  // namespace tovren::ui

// The settings window's slice of the root state: which page shows, and the device list and
// encryption status load that opening the window starts. Nothing here is saved.
namespace tovren::ui::SettingsPages {
Q_NAMESPACE
QML_NAMED_ELEMENT(SettingsPage)

enum class Page : std::uint8_t {
  MyAccount = 0,
  Devices = 1,
  DataPrivacy = 2,
  Notifications = 3,
  VoiceVideo = 4,
  Sounds = 5,
  Appearance = 6,
  Accessibility = 7,
  About = 8,
};
Q_ENUM_NS(Page)

}  // namespace tovren::ui::SettingsPages

namespace tovren::ui {

using SettingsPage = SettingsPages::Page;

// The Voice & Video page has its input modes and push-to-talk so far.
inline constexpr bool voice_video_page_shown = true;
// The window opens on the Voice & Video page.
inline constexpr bool voice_video_page_opens_first = true;

// Whether the window has a page body for the tab; a tab without one is not offered.
constexpr bool settings_page_shown(SettingsPage page) {
  switch (page) {
    case SettingsPage::VoiceVideo: return voice_video_page_shown;
    default: return true;
  }
}

struct SettingsWindowState {
  SettingsPage settings_page = SettingsPage::VoiceVideo;
  bool devices_loading = false;
  std::optional<std::string> devices_error;
  std::vector<port::OwnDevice> own_devices;  // in the order the load returned them
  bool display_name_saving = false;  // a display-name change is on its way to the homeserver
  std::string display_name_text;     // the My Account page's display-name field, as typed
  std::string cache_clear_status;    // the Data & Privacy page's result line, empty until a clear is asked for
  SecuritySectionState security;     // the Devices page's verification and key backup
  OtherDeviceActions device_actions;  // the Devices page's rename and sign-out of other devices
};

}  // namespace tovren::ui

// The Voice & Video page's slice of the root state: the listed audio devices, the preference change
// being applied, and the microphone test with its open engine. Nothing here is saved.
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
  // The page's camera error: why the cameras could not be listed, or the preview opened or kept.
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
