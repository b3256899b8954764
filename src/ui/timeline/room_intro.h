// The block at the top of a conversation once its first message is loaded: a large avatar, the
// welcome title, one line of text and, for a channel the user may change, "Edit Channel".
#pragma once

#include <cstdint>
#include <string>

#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"

namespace tovren::ui {

struct RootState;

struct RoomIntro {
  bool shown = false;  // a conversation is open and the start of its history is loaded
  bool direct = false;
  std::string title;         // the partner's name, or "Welcome to #name!"
  std::string user_id_line;  // a direct chat's other member's user id (empty without one)
  std::string text;
  // The avatar: a loaded picture, else (direct chats) an initials tile in `tile_colour`, else "#".
  AvatarHandle image;
  std::string initial;
  std::uint32_t tile_colour = 0;
  bool show_edit = false;  // channels the user may change
  ControlAvailability edit;
  bool operator==(const RoomIntro&) const = default;
};

RoomIntro build_room_intro(const RootState& root);
// The intro tile's colour for a key text (the other member's id, else the room id).
std::uint32_t room_intro_tile_colour(const std::string& key);

}  // namespace tovren::ui
