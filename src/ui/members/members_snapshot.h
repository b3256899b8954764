// What the member panel draws: the selected room's members, when the panel is open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/pickers/option_menus.h"
#include "ui/regions/snapshots.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

struct MemberRow {
  std::string user_id;
  std::string name;
  std::optional<std::string> avatar_url;
  std::int64_t power_level = 0;
  MemberMembership membership = MemberMembership::Joined;
  MemberPresence presence = MemberPresence::Unknown;
  AvatarHandle avatar;
  bool typing = false;
  std::string section;  // the group heading the panel draws over the row; empty: none

  bool operator==(const MemberRow&) const = default;
};

struct MemberListSnapshot {
  std::string room_id;
  std::vector<MemberRow> rows;
  std::shared_ptr<const ImageCache> image_cache;
  SessionHandle session;
  bool visible = false;
  std::string title;  // "3 members": the rows that pass the filter
  std::vector<pickers::MenuEntry<MemberMembership>> filter_menu;
  std::vector<pickers::MenuEntry<pickers::MemberSort>> sort_menu;

  bool operator==(const MemberListSnapshot&) const = default;
};

}  // namespace tovren::ui
