/*
 * Carries out the user widget's actions on a RootUpdate. Changes to the picker and the menus are
 * written straight into the state, while call actions are requested as effects and leave the
 * call's own fields untouched. Both share choices go through set_share_options, which holds the
 * one check against a running media change.
 */
#include "ui/user_widget/user_widget_handlers.h"

#include "ui/app/room_rules.h"
#include "ui/app/root_update.h"
#include "ui/ptt/ptt_handlers.h"
#include "ui/settings/media_devices.h"
#include "ui/settings/settings_window_handlers.h"

namespace tovren::ui::user_widget {

void leave_call(RootUpdate& u, const CallSnapshot& call) {
  // Also covers a repeated click after the call has ended: no status line is written and no effect
  // requested.
  if (call.phase == CallPhase::Idle) return;
  const RoomSummary* room = call.call_room_id ? u.state.room_by_id(*call.call_room_id) : nullptr;
  const std::string name = room ? room_display_name(u.state, *room) : std::string();
  // A call without a room id, or whose room is not found or has no name, reads "Leaving call…".
  u.state.status_text = "Leaving " + (name.empty() ? std::string("call") : name) + "…";
  u.request(effect::Call{effect::CallAction::Leave});
}

void toggle_camera(RootUpdate& u) {
  if (!u.state.session) return;  // the camera belongs to a call, which needs a session
  u.request(effect::Call{effect::CallAction::ToggleCamera});
}

void toggle_screen_share(RootUpdate& u) {
  u.request(effect::Call{effect::CallAction::ToggleScreenShare});
}

void close_share_picker(RootUpdate& u) { u.state.call_video.share_picker_open = false; }

void toggle_share_settings(RootUpdate& u) {
  u.state.call_video.share_settings_expanded = !u.state.call_video.share_settings_expanded;
}

namespace {
// Takes the complete options, so a caller copies the current ones and changes one field; choosing
// a frame rate thus keeps the resolution. The state is updated before the effect is requested and
// the settings are saved.
void set_share_options(RootUpdate& u, ShareOptions options) {
  if (u.state.media_change_in_progress) return;
  u.state.settings.media_preferences.share_options = options;
  u.request(effect::MediaPreferencesChanged{});
  u.save_settings();
}
}  // namespace

void set_share_frame_rate(RootUpdate& u, ShareFrameRate rate) {
  ShareOptions options = u.state.settings.media_preferences.share_options;
  options.frame_rate = rate;
  set_share_options(u, options);
}

void set_share_resolution(RootUpdate& u, ShareResolution resolution) {
  ShareOptions options = u.state.settings.media_preferences.share_options;
  options.resolution = resolution;
  set_share_options(u, options);
}

void continue_screen_share(RootUpdate& u) {
  // A start arriving after the picker was closed is dropped. The picker is not closed here.
  if (!u.state.call_video.share_picker_open) return;
  u.request(effect::Call{effect::CallAction::ContinueScreenShare});
}

void toggle_mute(RootUpdate& u) {
  u.request(effect::Call{effect::CallAction::ToggleMute});
}

void toggle_deafen(RootUpdate& u) {
  u.request(effect::Call{effect::CallAction::ToggleDeafen});
}

void open_voice_settings(RootUpdate& u) {
  settings::open_media_settings(u);
  // open_media_settings must run first, as it decides whether the settings view is shown; if it is
  // not, the page stays as it was.
  if (u.state.main_view == MainView::Settings) u.state.settings_window.settings_page = SettingsPage::VoiceVideo;
}

void set_quick_push_to_talk(RootUpdate& u, bool on) {
  // Turned off, the microphone transmits on voice activity (continuous becomes voice activity too).
  ptt::choose_voice_mode(u, on ? VoiceInputMode::PushToTalk : VoiceInputMode::VoiceActivity);
}

void toggle_device_menu(RootUpdate& u, DeviceMenu menu) {
  UserWidgetState& widget = u.state.user_widget;
  // Choosing the open menu closes it and skips the refresh. With Input open, choosing Output
  // replaces the value, so a single optional keeps the two exclusive.
  if (widget.open_device_menu == menu) {
    widget.open_device_menu.reset();
    return;
  }
  widget.open_device_menu = menu;
  settings::refresh_media_devices(u);
}

}  // namespace tovren::ui::user_widget
