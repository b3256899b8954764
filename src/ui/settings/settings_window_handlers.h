// The settings window: opening it from its entry points, the sidebar's tabs and account buttons,
// closing it, and the My Account page's display-name change.
#pragma once

#include <string>

#include "base/error.h"
#include "ui/app/root_update.h"
#include "ui/app/state/settings_state.h"
#include "ui/session_port/devices.h"

namespace tovren::ui::settings {

// The page an opening lands on.
SettingsPage opening_page();

// Opens the window (never in the demo) and starts the loads it shows; an animated close still
// running is cancelled, so the window stays.
void open_media_settings(RootUpdate& u);

// The Devices page's "Refresh": the opening again (a load still running is not restarted), on Devices.
void refresh_devices(RootUpdate& u);
// Reads the devices and the encryption status again, keeping what shows until the answer comes.
void reload_security_overview(RootUpdate& u);
// A sync said a device of the account signed in or out elsewhere: an open Settings window reads
// its devices and backup again.
void own_devices_changed(RootUpdate& u);
// The device list and encryption status the opening asked for.
void apply_security_overview(RootUpdate& u, port::SecurityOverview overview);

// Ctrl+, (`shortcuts` false) and F1 (true): only while nothing but the settings window is on top
// (`window_free`: no kit dialog, and the topmost layer is none or the settings window). Ctrl+,
// leaves an open window alone; F1 also selects Accessibility when the window is open already.
void open_settings_from_keyboard(RootUpdate& u, bool shortcuts, bool window_free);

// A sidebar tab (also clicked when already selected).
void select_settings_page(RootUpdate& u, SettingsPage page);

// The header's close button and the other ways out: the animated close of "settings-overlay".
void dismiss_settings_window(RootUpdate& u);
// The end of every close: back to the current scope's room view.
void close_settings_window(RootUpdate& u);

// "Switch account" and the sidebar's account button ("Sign Out", or "Sign In" when signed out).
void switch_account_from_settings(RootUpdate& u);
void press_settings_account_button(RootUpdate& u);

// "Save display name": the input's text without surrounding white space, refused when empty.
void save_display_name(RootUpdate& u);
void apply_display_name_result(RootUpdate& u, const std::string& name, Status result);

// The Data & Privacy page's "Clear cache & restart": the marker for the next start, then the restart.
void clear_cache_and_restart(RootUpdate& u);

// The About page: the product website, and the licence page of the components (its failure goes
// to the status line).
void open_product_website(RootUpdate& u);
void open_third_party_licenses(RootUpdate& u);

}  // namespace tovren::ui::settings
