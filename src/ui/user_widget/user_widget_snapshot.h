// What the user widget draws: the own user and the call and audio controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <vector>

#include "records/records.h"
#include "settings/settings_file.h"
#include "ui/app/state/user_widget_state.h"
#include "ui/pickers/option_menus.h"
#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"

namespace tovren::ui {

// The share picker shown before a screen share starts: the stream settings and the start.
struct SharePickerSnapshot {
  bool open = false;
  std::string summary;  // the resolution's text, " · ", the frame rate's text
  bool settings_expanded = false;
  std::vector<pickers::MenuEntry<ShareFrameRate>> frame_rates;
  std::vector<pickers::MenuEntry<ShareResolution>> resolutions;
  bool change_pending = false;  // a media change is being applied: the choices and the start wait
  std::optional<std::string> media_error;

  bool operator==(const SharePickerSnapshot&) const = default;
};

struct UserWidgetSnapshot {
  std::string display_name = "Guest";
  std::string user_id;
  std::string voice_channel_name = "Voice";
  AvatarHandle avatar;
  bool speaking = false;
  bool in_call = false;
  bool connecting = false;
  bool reconnecting = false;  // connected, while the media connection is being restored
  bool muted = false;     // the effective mute: also while deafened
  bool deafened = false;
  bool camera_on = false;
  bool screen_sharing = false;
  bool screen_share_starting = false;
  bool remote_video = false;
  std::optional<bool> call_flag;
  std::optional<bool> media_encryption;  // none: not known
  std::optional<DeviceMenu> open_audio_menu;
  bool audio_menu_shown = false;  // the quick audio menu is not drawn over the settings window and the directory
  bool push_to_talk = false;      // the quick menu's switch: the input mode is push-to-talk
  MemberPresence presence = MemberPresence::Unknown;
  float frame_height = 58;  // the widget's box, taller during a call (user_widget_frame_height)
  float frame_width = 404;  // 334 over the discover page
  ControlAvailability settings;  // the gear
  SharePickerSnapshot share_picker;

  bool operator==(const UserWidgetSnapshot&) const = default;
};

}  // namespace tovren::ui
