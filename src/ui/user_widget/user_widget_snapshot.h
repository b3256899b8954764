// What the user widget draws: the own user and the call and audio controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"

namespace tovren::ui {

struct UserWidgetSnapshot {
  std::string display_name = "Guest";
  std::string user_id;
  std::string voice_channel_name = "Voice";
  AvatarHandle avatar;
  bool speaking = false;
  bool in_call = false;
  bool connecting = false;
  bool muted = false;
  bool deafened = false;
  bool camera_on = false;
  bool screen_sharing = false;
  bool remote_video = false;
  std::optional<bool> call_flag;
  std::uint8_t presence = 0;
  bool profile_flag = false;
  ControlAvailability settings;  // the gear

  bool operator==(const UserWidgetSnapshot&) const = default;
};

}  // namespace tovren::ui
