/*
 * Flattens the root state and the call snapshot into the one value the user widget draws from, and
 * derives texts, heights and control looks. build_user_widget_snapshot copies the fields and fills
 * the share picker. The text functions and audio_control_look then work from that finished
 * snapshot, so they need no access to the root state. The frame height comes from
 * user_widget_frame_height, which the footer reserve uses too, so both follow the same text size
 * and call state.
 */
#include "ui/user_widget/user_widget_builder.h"

#include <QString>

#include <algorithm>

#include "ui/labels/control_labels.h"
#include "ui/labels/status_marks.h"
#include "ui/app/room_rules.h"

namespace tovren::ui {

namespace {

// "alice" of "@alice:example.org"; the whole id when it has no such form.
std::string user_id_localpart(const std::string& user_id) {
  const std::size_t colon = user_id.find(':');
  // A colon below index 2 means an empty localpart, as in "@:example.org", and the whole id is
  // kept. For "@alice:example.org" the colon is at 6 and the five characters from index 1 are
  // returned.
  if (!user_id.starts_with('@') || colon == std::string::npos || colon < 2) return user_id;
  return user_id.substr(1, colon - 1);
}

}  // namespace

UserWidgetSnapshot build_user_widget_snapshot(const RootState& root, const CallSnapshot& call) {
  UserWidgetSnapshot s;
  bool signed_in = root.workspace_shown();
  s.user_id = signed_in ? root.own_user_id : std::string();
  // Signed in, the widget always names the account: by its user id's localpart until (or unless)
  // the profile gives a display name, as after a restore the server refused. "Guest" is for no account.
  if (!signed_in) s.display_name = "Guest";
  else if (!root.own_display_name.empty()) s.display_name = root.own_display_name;
  else if (!root.own_user_id.empty()) s.display_name = user_id_localpart(root.own_user_id);
  else s.display_name = "Guest";
  s.voice_channel_name = call.call_room_name.value_or("Voice");
  // Without an avatar URL or with no images loaded, the avatar keeps its default value.
  if (root.own_avatar_url && root.loaded_images && !root.loaded_images->empty()) s.avatar = loaded_image(root, root.own_avatar_url);
  s.speaking = call.speaking;
  // Any phase but Idle counts, so a call that is still connecting already gets the taller frame
  // and the "In voice" status.
  s.in_call = call.phase != CallPhase::Idle;
  s.connecting = call.phase == CallPhase::Connecting;
  s.reconnecting = call.reconnecting;
  s.muted = call.effective_mute;
  s.deafened = call.deafened;
  s.camera_on = call.camera_on;
  s.screen_sharing = call.screen_sharing;
  s.screen_share_starting = call.screen_share_starting;
  s.remote_video = call.remote_video;
  s.media_encryption = call.media_encryption;
  s.call_flag = call.push_to_talk_transmitting;
  s.open_audio_menu = root.user_widget.open_device_menu;
  // The menu is hidden here, not closed: open_audio_menu keeps its value, so the menu shows again
  // after leaving those views unless it was reset meanwhile.
  s.audio_menu_shown = s.open_audio_menu && root.main_view != MainView::Settings && root.main_view != MainView::Directory;
  s.push_to_talk = root.settings.voice_input_mode == VoiceInputMode::PushToTalk;
  s.presence = signed_in ? root.own_presence : MemberPresence::Unknown;
  // Reads s.in_call, so it must come after that field is set.
  s.frame_height = user_widget_frame_height(root.settings.appearance.text_percent, s.in_call);
  s.frame_width = root.main_view == MainView::Directory ? 334.0f : 404.0f;
  // The gear opens the settings window, which the sample workspace does not have.
  if (root.demo_mode) s.settings = {false, "Settings is not available in the demo"};
  const ShareOptions& share = root.settings.media_preferences.share_options;
  // A reference into the snapshot, so the writes below land in s.
  SharePickerSnapshot& picker = s.share_picker;
  picker.open = root.call_video.share_picker_open;
  picker.frame_rates = pickers::share_frame_rate_menu(share.frame_rate);
  picker.resolutions = pickers::share_resolution_menu(share.resolution);
  // The summary reads the checked entries of both menus, which must therefore be built first.
  picker.summary = pickers::checked_label(picker.resolutions) + " · " + pickers::checked_label(picker.frame_rates);
  picker.settings_expanded = root.call_video.share_settings_expanded;
  picker.change_pending = root.media_change_in_progress;
  picker.media_error = root.voice_settings.media_error;
  return s;
}

float user_widget_frame_height(int text_percent, bool in_call) {
  // Sizes outside 80 to 160 are clamped, so 200 gives the same height as 160.
  const float s = static_cast<float>(std::clamp(text_percent, 80, 160));
  // Just the growth beyond 36 px is added to the base. At 160 percent the row is 57.6 px, so 21.6
  // px is added for 79.6 in all; at 80 percent the difference is negative and the height stays 58.
  float height = std::max(36.0f * s / 100.0f - 36.0f, 0.0f) + 58.0f;
  // At 100 percent this adds 24 + 99 + 0 = 123 px, for 181 in all; at 160 percent it adds 38.4 +
  // 99 + 25.2 = 162.6 px, for 242.2.
  if (in_call) height += std::max(24.0f * s / 100.0f, 24.0f) + 99.0f + std::max(42.0f * s / 100.0f - 42.0f, 0.0f);
  return height;
}

float user_widget_footer_reserve(int text_percent, bool in_call) { return user_widget_frame_height(text_percent, in_call) + 16.0f; }

std::string user_widget_status_text(const UserWidgetSnapshot& s) {
  // The call wins over the presence, which is not consulted while one is on.
  if (s.in_call) return "In voice";
  const std::string_view name = presence_name(s.presence);
  return name.empty() ? "Presence unavailable" : std::string(name);
}

std::string voice_status_text(const UserWidgetSnapshot& s) {
  // Connecting is tested first, so it wins if both flags are set.
  if (s.connecting) return "Connecting…";
  return s.reconnecting ? "Reconnecting…" : "Voice Connected";
}

std::string media_encryption_text(std::optional<bool> encrypted) {
  // An empty optional is not the same as false: unknown must not read as unencrypted.
  if (!encrypted) return "Encryption status unknown";
  return *encrypted ? "End-to-end encrypted" : "Not end-to-end encrypted";
}

AudioControlLook audio_control_look(const UserWidgetSnapshot& s, DeviceMenu kind) {
  AudioControlLook look;
  const bool input = kind == DeviceMenu::Input;
  // muted is the effective mute, so the microphone can show as active through deafening alone.
  look.active = input ? s.muted : s.deafened;
  // With no menu open the optional is empty and equals neither kind, so both chevrons point down.
  look.menu_open = s.open_audio_menu == kind;
  look.group_id = input ? "input-control" : "output-control";
  look.toggle_id = input ? "user-mute" : "user-deafen";
  look.chevron_id = input ? "input-audio-menu" : "output-audio-menu";
  // The one vocabulary of control labels names the toggles, as it names the call bar's.
  look.toggle_label = labels::control_button_label(look.toggle_id, look.active);
  look.chevron_label = input ? "Input device and volume" : "Output device and volume";
  if (input) look.icon = look.active ? "microphone-muted" : "microphone";
  else look.icon = look.active ? "headphones-muted" : "headphones";
  look.chevron_icon = look.menu_open ? "chevron-up" : "chevron-down";
  return look;
}

}  // namespace tovren::ui
