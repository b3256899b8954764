/*
 * Joins a room's member list with its power levels and the presence map, copying everything, so
 * the entries outlive the arguments.
 */
#include "matrix/session/room_state.h"

namespace tovren::matrix {

std::vector<MemberEntry> room_member_entries(const std::vector<mx::Member>& members, const mx::PowerLevels& power_levels,
                                             const std::unordered_map<std::string, MemberPresence>& presence) {
  std::vector<MemberEntry> out;
  out.reserve(members.size());
  for (const auto& m : members) {
    MemberEntry entry;
    entry.user_id = m.user_id;
    entry.power_level = power_levels.user_level(m.user_id);
    entry.invited = m.membership == "invite";
    // A user without an entry stays `Unknown`, whereas the own profile falls back to `Online`.
    if (auto it = presence.find(m.user_id); it != presence.end()) entry.presence = it->second;
    entry.name = m.display_name.empty() ? m.user_id : m.display_name;
    if (!m.avatar_url.empty()) entry.avatar = m.avatar_url;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace tovren::matrix
