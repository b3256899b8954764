/*
 * Builds the settings window's snapshot from the root state without changing it.
 * build_settings_window_snapshot is the entry point: it fills the tabs, account strip and
 * preferences for any open window, and adds page data only for the page on show. On the Devices
 * page it calls build_devices_snapshot here and build_security_snapshot for the cards above the
 * list. One table of pages supplies the tab order, labels and titles.
 */
#include <tovren/build_config.h>

#include <QUrl>

#include <array>

#include "ui/layers/layer_dismissal.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_state.h"
#include "ui/settings/settings_window_snapshot.h"
#include "ui/labels/labels.h"
#include "ui/app/status_notice.h"

namespace tovren::ui {

namespace {
constexpr const char* build_channel = "release";

// One row of the settings navigation; user_group says which of the two tab groups the page belongs
// to.
struct PageEntry {
  SettingsPage page;
  const char* label;
  bool user_group;
};
// Row order is tab order. The array size has to match the number of rows: with fewer rows the rest
// would be zero-filled, leaving null labels that must not be turned into strings.
constexpr std::array<PageEntry, 9> pages{{
    {SettingsPage::MyAccount, "My Account", true},
    {SettingsPage::Devices, "Devices", true},
    {SettingsPage::DataPrivacy, "Data & Privacy", true},
    {SettingsPage::Notifications, "Notifications", true},
    {SettingsPage::VoiceVideo, "Voice & Video", false},
    {SettingsPage::Sounds, "Sounds", false},
    {SettingsPage::Appearance, "Appearance", false},
    {SettingsPage::Accessibility, "Accessibility", false},
    {SettingsPage::About, "About", false},
}};
}  // namespace

std::vector<SettingsTab> settings_tabs(SettingsPage selected) {
  std::vector<SettingsTab> tabs;
  for (const PageEntry& entry : pages) {
    // A page can be left out of the tabs and still have a title, as settings_page_title does not
    // apply this filter.
    if (!settings_page_shown(entry.page)) continue;
    // The element id is built from the visible label, spaces included, as in "settings-tab-My
    // Account"; rewording a label changes the id too.
    tabs.push_back({entry.page, entry.label, std::string("settings-tab-") + entry.label, entry.user_group, entry.page == selected});
  }
  return tabs;
}

std::string settings_page_title(SettingsPage page) {
  for (const PageEntry& entry : pages)
    if (entry.page == page) return entry.label;
  // A page without a row in the table gets an empty title.
  return {};
}

std::string settings_version_line(const std::string& build_version, const std::string& channel) {
  return "Tovren " + build_version + " (" + channel + ")";
}

namespace {
// Fills the card by position, so the order here must follow the fields of DeviceCard. The last
// value is the button's label: this device offers signing out, another one offers verification.
DeviceCard device_card(const port::OwnDevice& d) {
  return {d.device_id,
          d.display_name,
          "Device ID: " + d.device_id,
          "Last active: " + d.last_active.value_or("unavailable"),
          d.verified,
          d.is_current ? "Sign out" : "Verify"};
}
}  // namespace

// Splits the device list into this device and the others, keeping the list's order, and adds the
// state of a rename or sign-out in progress.
DevicesSnapshot build_devices_snapshot(const SettingsWindowState& window, const std::string& verification_state,
                                       const std::string& this_device_id) {
  DevicesSnapshot s;
  s.loading = window.devices_loading;
  s.refresh_label = s.loading ? "Refreshing…" : "Refresh";
  s.error = window.devices_error;
  bool found_current = false;
  for (const port::OwnDevice& d : window.own_devices) {
    // The first entry marked current becomes this device's card. A further entry marked current
    // would go in neither place, so it cannot turn up among the others.
    if (d.is_current && !found_current) {
      s.this_device = device_card(d);
      found_current = true;
    } else if (!d.is_current) {
      s.other_devices.push_back(device_card(d));
    }
  }
  if (!found_current) {
    port::OwnDevice fallback{this_device_id, s.loading ? "Loading this device…" : "This device", std::nullopt, false, true};
    s.this_device = device_card(fallback);
  }
  // This device's mark is the encryption status's, as the Device verification card above says it:
  // the status is read again after every set-up and recovery, the device list is not.
  s.this_device.verified = verification_state == "Verified";
  // The empty-list message needs a finished load without an error; otherwise an empty list only
  // means that nothing is known yet.
  s.none_other = !s.loading && !s.error && s.other_devices.empty();
  const OtherDeviceActions& a = window.device_actions;
  s.renaming = a.renaming;
  s.signing_out = a.sign_out_step ? a.signing_out : std::nullopt;  // the password row shows once it is asked for
  s.actions_busy = a.busy;
  s.actions_notice = plain_error_text(a.notice);
  return s;
}

// Shows only the host of the address, without scheme or path.
std::string website_button_label(const std::string& website_url) {
  return "Visit " + QUrl(QString::fromStdString(website_url)).host().toStdString();
}

SettingsWindowSnapshot build_settings_window_snapshot(const RootState& root) {
  SettingsWindowSnapshot s;
  // Demo mode never shows the window, even when the settings view is selected.
  s.open = root.main_view == MainView::Settings && !root.demo_mode;
  // A closed window returns here with its other fields at their defaults, so none of the work
  // below is done for it.
  if (!s.open) return s;
  s.closing = is_layer_closing(root, "settings-overlay");
  s.page = root.settings_window.settings_page;
  s.title = settings_page_title(s.page);
  s.tabs = settings_tabs(s.page);
  // A null session means signed out. The account fields and session-bound pages below depend on
  // this flag.
  s.signed_in = root.session != nullptr;
  if (s.signed_in) {
    s.name_line = root.own_display_name;
    s.avatar_name = root.own_user_id;
    s.avatar_initial = own_avatar_initial(root.own_display_name);
    if (root.own_avatar_url) s.avatar = loaded_image(root, root.own_avatar_url);
    // Switching is blocked while another account transition is running.
    s.switch_account_enabled = !root.auth.transition_busy;
    s.account_button_label = "Sign Out";
  } else {
    s.name_line = "Not signed in";
    s.avatar_initial = "?";
    s.account_button_label = "Sign In";
  }
  if (s.signed_in && s.page == SettingsPage::MyAccount) {
    s.account.version_line = settings_version_line(build::build_id, build_channel);
    s.account.display_name = root.own_display_name;
    s.account.user_id = root.own_user_id;
    s.account.saving_display_name = root.settings_window.display_name_saving;
  }
  // Preferences are filled on any page and without a session, because they belong to the app's
  // settings and not to the account.
  const AppearancePreferences& appearance = root.settings.appearance;
  s.preferences.text_percent = appearance.text_percent;
  s.preferences.compact = appearance.density == Density::Compact;
  s.preferences.high_contrast = appearance.high_contrast;
  // Takes the value in effect, which can differ from the stored switch.
  s.preferences.reduce_motion = reduce_motion_in_effect(root);
  s.preferences.sounds = root.settings.sound_switches;
  s.preferences.desktop_notifications = root.settings.desktop_notifications;
  if (s.signed_in && s.page == SettingsPage::DataPrivacy) s.cache_clear_status = root.settings_window.cache_clear_status;
  if (s.signed_in && s.page == SettingsPage::Devices)
    s.devices = build_devices_snapshot(root.settings_window, root.encryption_status.verification_state,
                                       port::session_device_id(root.session));
  if (s.signed_in && s.page == SettingsPage::Devices)
    s.security = build_security_snapshot(root.settings_window.security, root.encryption_status);
  // Marks the pages that have nothing to show without an account, so the page can say so instead
  // of drawing empty cards.
  s.page_needs_session = !s.signed_in && (s.page == SettingsPage::MyAccount || s.page == SettingsPage::DataPrivacy ||
                                          s.page == SettingsPage::Devices);
  // Needs no session: the build line and website button come from build constants.
  if (s.page == SettingsPage::About) {
    s.build_line = std::string(build::build_id) + " (" + build_channel + ")";
    s.website_label = website_button_label(build::website_url);
  }
  return s;
}

}  // namespace tovren::ui
