// What the member panel draws: the selected room's members, when the panel is open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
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

  bool operator==(const MemberRow&) const = default;
};

struct MemberListSnapshot {
  std::string room_id;
  std::vector<MemberRow> rows;
  std::shared_ptr<const ImageCache> image_cache;
  SessionHandle session;
  bool visible = false;

  bool operator==(const MemberListSnapshot&) const = default;
};

}  // namespace tovren::ui
