/*
 * Picks the first usable name from a list of candidates, treating one made only of whitespace as
 * absent. For a room without name or alias, the member counts decide between a list of heroes and
 * the "Empty Room" forms.
 */
#include "mx/events/room_name.h"

namespace mx {

namespace {
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// `others_total` includes the people in `names`: two names with a total of 5 leave 3, giving "A, B
// and 3 others". A total below the number of names just lists them all.
std::string heroes_text(const std::vector<std::string>& names, std::int64_t others_total) {
  if (names.empty()) return {};
  if (names.size() == 1 && others_total <= 1) return names[0];
  std::int64_t remaining = others_total - static_cast<std::int64_t>(names.size());
  if (remaining <= 0) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += (i + 1 == names.size()) ? " and " : ", ";
      out += names[i];
    }
    return out;
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out + " and " + std::to_string(remaining) + (remaining == 1 ? " other" : " others");
}
}  // namespace

std::string room_display_name(const RoomNameInputs& in) {
  if (!blank(in.name)) return in.name;
  if (!blank(in.canonical_alias)) return in.canonical_alias;
  std::int64_t members = in.joined_member_count + in.invited_member_count;
  // The user is taken off the count: 4 joined and 1 invited make 4 others, so two heroes are
  // followed by "and 2 others".
  std::int64_t others = members > 0 ? members - 1 : static_cast<std::int64_t>(in.hero_names.size());
  if (members <= 1) {
    if (in.hero_names.empty()) return "Empty Room";
    // Passing the number of heroes as the total leaves no remainder, so no "others" is added.
    return "Empty Room (was " + heroes_text(in.hero_names, static_cast<std::int64_t>(in.hero_names.size())) + ")";
  }
  if (in.hero_names.empty()) return "Empty Room";
  return heroes_text(in.hero_names, others);
}

std::string member_display_name(const std::string& user_id, const std::string& display_name, bool ambiguous) {
  if (blank(display_name)) return user_id;
  if (ambiguous || display_name.starts_with('@')) return display_name + " (" + user_id + ")";
  return display_name;
}

}  // namespace mx
