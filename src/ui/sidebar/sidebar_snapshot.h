// What the channel sidebar draws: the scope's header, its quick actions, the text and voice
// sections with their rows, and the room kept free at the end for the user widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/labels/status_marks.h"
#include "ui/session_port/navigation_records.h"
#include "ui/panes/sidebar_activity.h"
#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"
#include "ui/sidebar/sidebar_menus.h"

namespace tovren::ui {

// One person on a joined voice channel's row: the own user while connected there, and the others
// the room's call state lists.
struct VoiceParticipant {
  std::string user_id;
  std::string display_name;
  AvatarHandle avatar;
  bool speaking = false;

  bool operator==(const VoiceParticipant&) const = default;
};

// One row of the channel sidebar. The snapshot keeps four lists of them, one per kind: the scope's
// own rooms ("room-" + id), the current space's hierarchy text rooms joined or not ("space-room-"
// + id), the joined voice rooms ("voice-room-" + id) and the hierarchy's voice rooms not joined
// ("space-voice-room-" + id).
struct ChannelRow {
  std::string element_id;
  std::string room_id;
  std::string name;
  RoomKind kind = RoomKind::Text;
  std::string section;  // "Text channels", "Voice channels", "Direct messages"
  std::uint64_t index = 0;  // the room's place in the room list (joined rooms)
  std::uint64_t unread = 0;
  std::uint64_t highlights = 0;
  bool unread_flag = false;
  bool selected = false;
  bool menu_open = false;
  std::vector<MenuEntry> menu;  // the room menu's entries, shown while `menu_open`
  std::vector<std::string> participant_names;
  std::vector<VoiceParticipant> participants;  // a joined voice channel's, in the order of their names
  AvatarHandle avatar;  // the room's picture (a direct chat's: its person's), when loaded
  // What stands in for a missing picture: "#" for a room; for a direct chat in the Direct scope
  // its name's first character upper-cased ("?" for none), on the generated tile whose colour
  // follows `avatar_seed` (its person, else the room). The picture and the tile are `avatar_size`
  // pixels: 32 for those direct chats, 20 for every other row.
  std::string avatar_text = "#";
  std::optional<std::string> avatar_seed;
  float avatar_size = 20;
  EncryptionState encryption = EncryptionState::Encrypted;
  // A direct chat's other person in the Direct scope (unknown without one); none for other rows.
  std::optional<MemberPresence> presence;
  bool joined = true;
  bool nested = false;       // a room of a sub-space of the current space
  bool show_actions = true;  // the conversation actions button; not for voice rooms not joined
  ControlAvailability open;  // the row's click

  bool operator==(const ChannelRow&) const = default;
};

// One entry of the quick-action block above the text section.
struct SidebarAction {
  std::string id;     // "home-create-room", "home-join-address", ...
  std::string glyph;  // the icon box's one glyph; empty when `icon` names an icon
  std::string icon;
  std::string label;
  ControlAvailability availability;

  bool operator==(const SidebarAction&) const = default;
};

struct ChannelSidebarSnapshot {
  std::string title;
  std::vector<ChannelRow> text_rows;
  std::vector<ChannelRow> hierarchy_text_rows;
  std::vector<ChannelRow> voice_rows;
  std::vector<ChannelRow> hierarchy_voice_rows;
  std::string hierarchy_error;  // the current space's failed hierarchy load, with Retry
  std::string hierarchy_retry_space_id;
  std::string room_list_error;      // a failed room-list read, with "Retry room list"
  std::string manageable_space_id;  // the current space, while the user may manage its children
  NavigationScope scope;
  NavigationScope action_scope;  // chooses the quick actions
  bool can_manage_space_children = false;
  std::string section_title;  // "DIRECT MESSAGES" or "TEXT CHANNELS"
  std::string empty_text;     // shown while both text lists are empty
  std::uint64_t invite_count = 0;
  std::uint64_t mention_count = 0;  // saturating
  float footer_reserve = 0;         // px kept free after the rows for the user widget
  bool header_menu_open = false;
  bool invites_active = false;
  bool mentions_active = false;
  bool signed_out = false;
  bool hierarchy_loading = false;  // its first load runs and nothing is cached yet
  bool show_voice_header = true;
  bool show_voice_rows = true;

  std::vector<SidebarAction> quick_actions;  // chosen by `action_scope`
  SidebarActivityRows activity;              // whether Home's Mentions and Invitations rows show
  ControlAvailability find_conversation;     // the quick switcher's opener
  ControlAvailability header_options;        // the scope header's menu
  std::vector<MenuEntry> scope_menu;         // its entries, shown while `header_menu_open`

  bool text_rows_empty() const { return text_rows.empty() && hierarchy_text_rows.empty(); }
  // Every row in drawing order.
  std::vector<ChannelRow> all_rows() const {
    std::vector<ChannelRow> rows = text_rows;
    rows.insert(rows.end(), hierarchy_text_rows.begin(), hierarchy_text_rows.end());
    rows.insert(rows.end(), voice_rows.begin(), voice_rows.end());
    rows.insert(rows.end(), hierarchy_voice_rows.begin(), hierarchy_voice_rows.end());
    return rows;
  }

  bool operator==(const ChannelSidebarSnapshot&) const = default;
};

}  // namespace tovren::ui
