// The display name of a room (explicit name, canonical alias, then its heroes) and of a member
// (display name, disambiguated by the user id when another member uses the same name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mx {

struct RoomNameInputs {
  std::string name;             // "m.room.name" content "name"
  std::string canonical_alias;  // "m.room.canonical_alias" content "alias"
  std::vector<std::string> hero_names;  // display names of the heroes, in hero order
  std::int64_t joined_member_count = 0;
  std::int64_t invited_member_count = 0;
};

// "Alice", "Alice and Bob", "Alice, Bob and 3 others", "Empty Room (was Alice)", "Empty Room".
std::string room_display_name(const RoomNameInputs& in);

// The name to show for a member: the display name, or the user id when it has none; a display
// name shared with another member (or that looks like a user id) gets " (" user id ")" after it.
std::string member_display_name(const std::string& user_id, const std::string& display_name, bool name_is_ambiguous);

}  // namespace mx
