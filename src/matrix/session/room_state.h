// Room members as the views list them: one entry per member in the client's order, with its name,
// avatar, power level, invitation and presence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mx/events/power_levels.h"
#include "mx/room/room.h"
#include "records/records.h"

namespace tovren::matrix {

struct MemberEntry {
  std::string user_id;
  std::string name;  // the display name; the user id when the member has none
  std::optional<std::string> avatar;
  std::int64_t power_level = 0;  // the largest value for creators with unlimited power
  bool invited = false;
  MemberPresence presence = MemberPresence::Unknown;
  bool operator==(const MemberEntry&) const = default;
};

// `power_levels` as the room gives them (mx::Room::power_levels): a room without a power-levels
// event still gives its creator 100, or unlimited power in room versions that grant creators that.
std::vector<MemberEntry> room_member_entries(const std::vector<mx::Member>& members, const mx::PowerLevels& power_levels,
                                             const std::unordered_map<std::string, MemberPresence>& presence);

}  // namespace tovren::matrix
