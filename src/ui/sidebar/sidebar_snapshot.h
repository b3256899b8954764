// What the channel sidebar draws: the rooms of the current scope and its header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"
#include "ui/sidebar/sidebar_menus.h"

namespace tovren::ui {

// One row of the channel sidebar: a room of the current scope.
struct ChannelRow {
  std::string room_id;
  std::string name;
  RoomKind kind = RoomKind::Text;
  std::string section;  // "Text channels", "Voice channels", "Direct messages", "Invitations", "Rooms"
  std::uint64_t unread = 0;
  std::uint64_t highlights = 0;
  bool unread_flag = false;
  bool selected = false;
  bool menu_open = false;
  std::vector<MenuEntry> menu;  // the room menu's entries, shown while `menu_open`
  std::vector<std::string> participant_names;
  AvatarHandle avatar;

  bool operator==(const ChannelRow&) const = default;
};

struct ChannelSidebarSnapshot {
  std::string title;
  std::vector<ChannelRow> rows;
  bool header_menu_open = false;
  bool signed_out = false;
  ControlAvailability find_conversation;  // the quick switcher's button
  ControlAvailability header_options;     // the scope header's menu
  std::vector<MenuEntry> scope_menu;      // its entries, shown while `header_menu_open`

  bool operator==(const ChannelSidebarSnapshot&) const = default;
};

}  // namespace tovren::ui
