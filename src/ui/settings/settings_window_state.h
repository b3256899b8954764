// The settings window's slice of the root state: which page shows, and the device list and
// encryption status load that opening the window starts. Nothing here is saved.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/session_port/devices.h"
#include "ui/settings/other_devices_state.h"
#include "ui/settings/security_section_state.h"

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
// Until the page's devices, test and camera are there, the window keeps opening on My Account.
inline constexpr bool voice_video_page_opens_first = false;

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
