// What the channel sidebar draws: the rooms of the current scope and its header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/panes/sidebar_activity.h"
#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"
#include "ui/sidebar/sidebar_menus.h"

namespace tovren::ui {

// One row of the channel sidebar: a room of the current scope, or a room the current space's
// hierarchy lists that is not joined yet.
struct ChannelRow {
  std::string element_id;  // "room-" + id; "space-room-" / "space-voice-room-" + id when not joined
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
  bool joined = true;
  bool nested = false;       // a room of a sub-space of the current space
  bool show_actions = true;  // the conversation actions button; joined rooms only
  ControlAvailability open;  // the row's click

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
  std::string hierarchy_error;            // the current space's failed hierarchy load, with Retry
  std::string hierarchy_retry_space_id;
  bool hierarchy_loading = false;         // its first load runs and nothing is cached yet
  // Drawn instead of the text rows while the scope has none: why, and a failed room-list read with
  // "Retry room list".
  bool text_rows_empty = false;
  std::string empty_text;
  std::string room_list_error;
  SidebarActivityRows activity;  // the Home scope's Mentions and Invitations rows

  bool operator==(const ChannelSidebarSnapshot&) const = default;
};

}  // namespace tovren::ui
