// What the member panel draws: the selected room's members, when the panel is open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/pickers/option_menus.h"
#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

struct MemberRow {
  std::string user_id;
  std::string name;
  std::string drawn_name;  // the name as the list draws it (isolated, with the user id when it collides)
  // drawn_name in its two parts, drawn on two lines so the name's length never cuts the user id
  // that tells it apart (empty when nothing needs telling apart).
  std::string shown_name, shown_user_id;
  std::optional<std::string> avatar_url;
  std::int64_t power_level = 0;
  MemberMembership membership = MemberMembership::Joined;
  MemberPresence presence = MemberPresence::Unknown;
  AvatarHandle avatar;
  bool typing = false;
  std::string section;  // the heading of the row's section, with its count ("Online · 12")
  std::string role_badge;  // "Admin" or "Mod" in the alphabetical sorts; empty: none
  bool own = false;
  bool banned = false;  // a row of the banned list: it offers Unban, not Kick and Ban
  ControlAvailability kick, ban, unban;

  bool operator==(const MemberRow&) const = default;
};

struct MemberListSnapshot {
  std::string room_id;
  std::vector<MemberRow> rows;
  std::shared_ptr<const ImageCache> image_cache;
  SessionHandle session;
  bool visible = false;
  std::string title;  // "3 members": the members of the chosen membership, whatever the search
  MemberMembership filter = MemberMembership::Joined;
  std::string status;       // an empty state, "Loading banned members…" or the load's failure
  bool list_shown = true;   // off while a failed banned read stands
  bool retry_shown = false;
  ControlAvailability invite;
  bool moderation_open = false;
  std::string moderation_title, moderation_text;
  std::vector<pickers::MenuEntry<MemberMembership>> filter_menu;
  std::vector<pickers::MenuEntry<pickers::MemberSort>> sort_menu;
  std::uint64_t scope_switch = 0;  // a room opened by a scope switch shows its members a frame later

  bool operator==(const MemberListSnapshot&) const = default;
};

}  // namespace tovren::ui
