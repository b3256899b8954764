/*
 * Carries out what the settings window asks for: opening, choosing a page, loading devices and
 * encryption status, account actions and closing. Handlers change the root state at once and give
 * slow or outside work to the update, either as a started task, whose answer comes back through an
 * apply function, or as a requested effect. Opening, refresh and news from a sync share the
 * devices_loading flag, so one security read runs at a time. Closing has two steps: the dismissal
 * starts on the layer, and the registered closer then changes the main view.
 */
#include "ui/settings/settings_window_handlers.h"

#include <QDesktopServices>
#include <QUrl>

#include <tovren/build_config.h>

#include "program/licence_page.h"
#include "base/short_texts.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/app/root_update.h"
#include "ui/app/root_services.h"
#include "ui/session_port/cache_clear.h"
#include "ui/session_port/profile.h"
#include "ui/settings/media_devices.h"
#include "ui/sign_in/sign_in_handlers.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::settings {

namespace {
// Opening, the keyboard check and the dismissal find the layer by this one id, so they must go on
// sharing it.
constexpr const char* overlay_id = "settings-overlay";
constexpr InputName display_name_input = InputName::DisplayName;
}  // namespace

SettingsPage opening_page() { return voice_video_page_opens_first ? SettingsPage::VoiceVideo : SettingsPage::MyAccount; }

void open_media_settings(RootUpdate& u) {
  RootState& s = u.state;
  cancel_layer_close(s, overlay_id);
  if (s.demo_mode) return;
  s.user_widget.open_device_menu.reset();
  // Skipped when the window is already open, as on a refresh: recording again would make Settings
  // the place to return to, and a half-typed name would be replaced by the stored one.
  if (s.main_view != MainView::Settings) {
    // The place to come back to; the window itself is not a place.
    navigation::record_navigation_selection(s);
    timeline::stash_current_timeline(s);
    // The display-name field starts from the name as it is now.
    s.settings_window.display_name_text = s.own_display_name;
    u.request(effect::ReplaceInputText{display_name_input, QString::fromStdString(s.own_display_name)});
  }
  s.main_view = MainView::Settings;
  // Set on an open window too, so a caller that wants another page, such as refresh_devices,
  // chooses it after this call.
  s.settings_window.settings_page = opening_page();
  refresh_media_devices(u);
  reload_security_overview(u);
}

void reload_security_overview(RootUpdate& u) {
  RootState& s = u.state;
  // A request made while a read is running is dropped, not queued.
  if (!s.session || s.settings_window.devices_loading) return;
  s.settings_window.devices_loading = true;
  s.settings_window.devices_error.reset();
  u.start("load_security_overview", [session = s.session] { return port::load_security_overview(session); },
          [](RootUpdate& next, port::SecurityOverview&& overview, std::uint64_t) { apply_security_overview(next, std::move(overview)); });
}

void own_devices_changed(RootUpdate& u) {
  const SettingsWindowState& w = u.state.settings_window;
  // An action of the page reads what it changed itself; an older read landing after it would undo it.
  const bool acting = w.security.key_backup_busy || w.security.verification_busy || w.device_actions.busy;
  if (u.state.main_view == MainView::Settings && !acting) reload_security_overview(u);
}

void refresh_devices(RootUpdate& u) {
  open_media_settings(u);
  // In demo mode the opening returns early and another view may be showing, so the page changes
  // only if the window is there.
  if (u.state.main_view == MainView::Settings) u.state.settings_window.settings_page = SettingsPage::Devices;
}

void apply_security_overview(RootUpdate& u, port::SecurityOverview overview) {
  SettingsWindowState& w = u.state.settings_window;
  // Cleared before either result is looked at: if it stayed set after a failure,
  // reload_security_overview would return early from then on.
  w.devices_loading = false;
  if (overview.devices) w.own_devices = std::move(*overview.devices);
  else w.devices_error = "Could not load devices: " + overview.devices.error().full_text();
  // Devices and status fail separately. A good status replaces the old one whole, with its problem
  // text; a failed one writes only the problem, so the last known values stay.
  if (overview.status) u.state.encryption_status = std::move(*overview.status);
  else u.state.encryption_status.problem = "Could not check encryption: " + overview.status.error().full_text();
}

void open_settings_from_keyboard(RootUpdate& u, bool shortcuts, bool window_free) {
  if (!window_free) return;
  // A window on its way out counts as not open, so the key opens it again.
  const bool already_open = u.state.main_view == MainView::Settings && !is_layer_closing(u.state, overlay_id);
  if (!already_open) open_media_settings(u);
  else if (!shortcuts) return;
  if (shortcuts && u.state.main_view == MainView::Settings) u.state.settings_window.settings_page = SettingsPage::Accessibility;
}

void select_settings_page(RootUpdate& u, SettingsPage page) {
  if (!settings_page_shown(page)) return;
  u.state.settings_window.settings_page = page;
}

void dismiss_settings_window(RootUpdate& u) { dismiss_popup_layer(u, overlay_id); }

void close_settings_window(RootUpdate& u) {
  RootState& s = u.state;
  if (s.main_view != MainView::Settings) return;
  s.ptt.binding_recording = {};  // a binding being recorded ends with the window
  if (s.workspace_shown()) navigation::navigate_to_room(u, s.scope, std::nullopt);
  // Navigation may have chosen a view already, so this fallback acts only while Settings still
  // shows. With no workspace shown and no room selected it gives Home.
  if (s.main_view == MainView::Settings) s.main_view = s.selected_room() ? MainView::Conversation : MainView::Home;
}

void switch_account_from_settings(RootUpdate& u) {
  if (!u.state.session || u.state.auth.transition_busy) return;
  sign_in::start_account_transition(u, true, false);
}

void press_settings_account_button(RootUpdate& u) {
  if (u.state.session) {
    sign_in::start_account_transition(u, false, false);
    return;
  }
  sign_in::switch_auth_mode(u, false);
  dismiss_settings_window(u);
}

void save_display_name(RootUpdate& u) {
  RootState& s = u.state;
  if (!s.session) return;
  const std::string name = trimmed(s.settings_window.display_name_text);
  if (name.empty()) {
    s.status_text = "Enter a display name first.";
    return;
  }
  s.status_text = "Saving display name…";
  s.settings_window.display_name_saving = true;
  // The name is captured for the result as well, so own_display_name becomes the text that was
  // sent, even if the field has been edited since.
  u.start("set_display_name", [session = s.session, name] { return port::set_display_name(session, name); },
          [name](RootUpdate& next, Status&& result, std::uint64_t) { apply_display_name_result(next, name, std::move(result)); });
}

void apply_display_name_result(RootUpdate& u, const std::string& name, Status result) {
  RootState& s = u.state;
  s.settings_window.display_name_saving = false;
  if (!result) {
    s.status_text = "Could not update display name: " + result.error().full_text();
    return;
  }
  s.own_display_name = name;
  s.status_text = "Display name updated";
}

void clear_cache_and_restart(RootUpdate& u) {
  RootState& s = u.state;
  if (!s.session) return;
  // The restart is requested only after this has succeeded; on failure the application keeps
  // running and both status lines give the reason.
  Status marked = port::request_cache_clear();
  if (!marked) {
    s.settings_window.cache_clear_status = "Could not clear the cache: " + marked.error().full_text();
    s.status_text = s.settings_window.cache_clear_status;
    return;
  }
  s.settings_window.cache_clear_status = "Clearing the cache and restarting...";
  s.status_text = s.settings_window.cache_clear_status;
  u.request(effect::RestartApplication{});
}

void open_product_website(RootUpdate& u) {
  u.request(effect::OpenLink{QUrl(QString::fromLatin1(build::website_url))});
}

void open_third_party_licenses(RootUpdate& u) {
  Result<std::string> path = third_party_licenses_path();
  if (!path) {
    u.state.status_text = "Could not open third-party licenses: " + path.error().full_text();
    return;
  }
  u.request(effect::OpenLink{QUrl::fromLocalFile(QString::fromStdString(*path))});
}

namespace {
// The layer stack closes the settings page with this step when the layer is dismissed.
[[maybe_unused]] const bool closer_registered = register_layer_closer(LayerCloser::SettingsWindow, &close_settings_window);
}  // namespace

}  // namespace tovren::ui::settings
