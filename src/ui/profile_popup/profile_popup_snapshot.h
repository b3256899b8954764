// What the user-profile popup draws.
#pragma once

#include <cstdint>
#include <string>

#include "ui/media_cache/avatar_image.h"
#include "ui/regions/control_availability.h"

namespace tovren::ui {

struct ProfileConfirmSnapshot {
  bool open = false;
  std::string title, text, confirm_label;

  bool operator==(const ProfileConfirmSnapshot&) const = default;
};

struct ProfilePopupSnapshot {
  bool open = false;
  bool closing = false;  // its exit is playing
  double anchor_x = 0, anchor_y = 0;
  std::string user_id;
  std::string display_name;
  std::string initial;  // of the generated avatar
  std::string server;   // the chip after the user id's first ":"
  avatar::AvatarHandle avatar;  // the loaded picture, when there is one
  // The generated tile without one: coloured after the user id, lettered after the name.
  std::uint32_t tile_colour = 0, letter_colour = 0;
  bool own = false;     // the signed-in account: no Message and no Verify
  // Moderation in the room the popup was opened from; hidden without one and on the own profile.
  bool invite_shown = false, kick_shown = false, ban_shown = false, unban_shown = false;
  ControlAvailability invite, kick, ban, unban;
  ProfileConfirmSnapshot confirmation;
  // The person's verified identity changed: the notice and its acknowledgement.
  bool identity_changed = false;
  std::string identity_changed_text;

  bool operator==(const ProfilePopupSnapshot&) const = default;
};

}  // namespace tovren::ui
