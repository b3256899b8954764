// What the settings window draws: its sidebar (identity, the tabs, the account buttons), the header
// title and the body of the selected page.
#pragma once

#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "ui/app/state/settings_state.h"
#include "ui/regions/snapshots.h"
#include "ui/settings/security_section_snapshot.h"

namespace tovren::ui {

struct SettingsTab {
  SettingsPage page = SettingsPage::MyAccount;
  std::string label;
  std::string element_id;  // "settings-tab-" and the label
  bool user_group = true;  // under "USER SETTINGS", else "APP SETTINGS"
  bool selected = false;

  bool operator==(const SettingsTab&) const = default;
};

// The My Account page.
struct MyAccountSnapshot {
  std::string version_line;  // "Tovren <build> (<channel>)"
  std::string display_name;  // as stored, possibly empty
  std::string user_id;
  bool saving_display_name = false;

  bool operator==(const MyAccountSnapshot&) const = default;
};

// The preferences the Appearance, Accessibility, Sounds and Notifications pages show.
struct PreferencesSnapshot {
  int text_percent = 100;
  bool compact = false;
  bool high_contrast = false;
  bool reduce_motion = false;  // in effect: the choice, else the system's
  SoundPreferences sounds;
  bool desktop_notifications = true;

  bool operator==(const PreferencesSnapshot&) const = default;
};

// One device card of the Devices page.
struct DeviceCard {
  std::string device_id;
  std::string display_name;
  std::string id_line;           // "Device ID: " and the ID
  std::string last_active_line;  // "Last active: " and the time, or "unavailable"
  bool verified = false;
  std::string button_label;  // "Sign out" for this device, "Verify" for the others

  bool operator==(const DeviceCard&) const = default;
};

struct DevicesSnapshot {
  bool loading = false;
  std::string refresh_label;  // "Refresh", or "Refreshing…" while loading
  std::optional<std::string> error;
  DeviceCard this_device;
  std::vector<DeviceCard> other_devices;
  bool none_other = false;  // "No other devices found."
  // The other devices' rename and sign-out.
  std::optional<std::string> renaming;
  std::optional<std::string> signing_out;
  bool actions_busy = false;
  std::string actions_notice;

  bool operator==(const DevicesSnapshot&) const = default;
};

struct SettingsWindowSnapshot {
  bool open = false;
  bool closing = false;
  SettingsPage page = SettingsPage::MyAccount;
  std::string title;
  std::vector<SettingsTab> tabs;

  bool signed_in = false;
  std::string name_line;  // the own display name, or "Not signed in"
  std::string avatar_name;     // what the generated avatar's colour comes from
  std::string avatar_initial;  // its letter
  AvatarHandle avatar;         // the own picture when it is loaded
  bool switch_account_enabled = false;
  std::string account_button_label;  // "Sign Out" or "Sign In"
  // Whether the page body needs a session it does not have (the signed-out page shows instead).
  bool page_needs_session = false;

  MyAccountSnapshot account;
  PreferencesSnapshot preferences;
  std::string cache_clear_status;  // Data & Privacy: the last clear's result line
  DevicesSnapshot devices;
  SecuritySnapshot security;  // the Devices page's middle
  std::string build_line;     // the About page: build and channel
  std::string website_label;  // "Visit " and the website's host

  bool operator==(const SettingsWindowSnapshot&) const = default;
};

struct RootState;
SettingsWindowSnapshot build_settings_window_snapshot(const RootState& root);

// The nine tabs in their order, with the selected one marked; a hidden page's tab is left out.
std::vector<SettingsTab> settings_tabs(SettingsPage selected);
// The header title of a page.
std::string settings_page_title(SettingsPage page);
// The Devices page from the loaded list; `this_device_id` names the fallback card of this device.
DevicesSnapshot build_devices_snapshot(const SettingsWindowState& window, const std::string& verification_state,
                                       const std::string& this_device_id);
// "Visit " and the host of the website address.
std::string website_button_label(const std::string& website_url);
// "Tovren " + build + " (" + channel + ")".
std::string settings_version_line(const std::string& build_version, const std::string& build_channel);

}  // namespace tovren::ui
