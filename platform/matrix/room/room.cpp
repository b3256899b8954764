/*
 * Answers questions about one room from the state store, addressed by the room id in the record it
 * was built with. The text getters and is_space go through state_content, where a missing event
 * looks like an empty one; encryption and power_levels read the events themselves, because there
 * the difference matters. display_name combines several of these reads with the record's summary.
 * Store errors are passed up unchanged, and state is not cached here, so each call reads the store
 * again.
 */
#include "mx/room/room.h"

#include <algorithm>
#include <map>

#include "mx/events/events.h"
#include "mx/events/room_name.h"

namespace mx {

using json = nlohmann::json;

Result<std::optional<json>> Room::state_event(const std::string& type, const std::string& key) const {
  return stores_->state->state_event(record_.room_id, type, key);
}
Result<std::vector<json>> Room::state_events(const std::string& type) const {
  return stores_->state->state_events(record_.room_id, type);
}
Result<json> Room::state_content(const std::string& type, const std::string& key) const {
  auto e = state_event(type, key);
  if (!e) return std::unexpected(e.error());
  // Stripped state is consulted only when no full event is stored, and only for invites;
  // otherwise, and when nothing matches, the result is an empty object rather than an error.
  if (!*e) {
    // An invited room knows only its stripped state.
    if (record_.membership == store::Membership::invite) {
      auto stripped = stores_->state->stripped_state(record_.room_id);
      if (!stripped) return std::unexpected(stripped.error());
      for (const auto& s : *stripped) {
        if (json_string(s, "type") == type && json_string(s, "state_key") == key) {
          if (auto c = json_object(s, "content")) return *c;
        }
      }
    }
    return json::object();
  }
  if (auto c = json_object(**e, "content")) return *c;
  return json::object();
}

static Result<std::string> content_string(const Room& room, const char* type, const char* key) {
  auto c = room.state_content(type);
  if (!c) return std::unexpected(c.error());
  return json_string(*c, key);
}

Result<std::string> Room::name() const { return content_string(*this, "m.room.name", "name"); }
Result<std::string> Room::topic() const { return content_string(*this, "m.room.topic", "topic"); }
Result<std::string> Room::canonical_alias() const { return content_string(*this, "m.room.canonical_alias", "alias"); }
Result<std::string> Room::avatar_url() const { return content_string(*this, "m.room.avatar", "url"); }
Result<RoomEncryption> Room::encryption() const {
  auto e = state_event("m.room.encryption");
  if (!e) return std::unexpected(e.error());
  // state_content is not used here, so an invite's stripped state does not count: with no create
  // event stored either, the answer is unknown.
  if (*e) return RoomEncryption::encrypted;
  // Every room's state holds its create event: without it the state has not been loaded yet.
  auto create = state_event("m.room.create");
  if (!create) return std::unexpected(create.error());
  return *create ? RoomEncryption::not_encrypted : RoomEncryption::unknown;
}
Result<bool> Room::is_encrypted() const {
  auto e = encryption();
  if (!e) return std::unexpected(e.error());
  // False covers unknown as well; a caller that must tell the two apart has to use encryption().
  return *e == RoomEncryption::encrypted;
}
Result<bool> Room::is_space() const {
  auto c = state_content("m.room.create");
  if (!c) return std::unexpected(c.error());
  return json_string(*c, "type") == "m.space";
}

// Takes two passes, since a name clash is known only when all members have been counted. Only
// joined and invited ones count: two joined members called "Ann" are both flagged for
// disambiguation, but one joined and one departed "Ann" give a count of 1 and neither is.
std::vector<Member> members_from_state(const std::vector<json>& events) {
  std::vector<Member> out;
  std::map<std::string, int> name_uses;
  for (const auto& e : events) {
    auto c = json_object(e, "content");
    Member m;
    m.user_id = json_string(e, "state_key");
    if (m.user_id.empty() || !c) continue;
    m.membership = json_string(*c, "membership");
    m.display_name = json_string(*c, "displayname");
    m.avatar_url = json_string(*c, "avatar_url");
    if ((m.membership == "join" || m.membership == "invite") && !m.display_name.empty()) ++name_uses[m.display_name];
    out.push_back(std::move(m));
  }
  for (auto& m : out) m.name = member_display_name(m.user_id, m.display_name, name_uses[m.display_name] > 1);
  auto rank = [](const Member& m) { return m.membership == "join" ? 0 : m.membership == "invite" ? 1 : 2; };
  // The sort is stable, so within a rank the members keep the order of the events.
  std::stable_sort(out.begin(), out.end(), [&](const Member& a, const Member& b) { return rank(a) < rank(b); });
  return out;
}

Result<std::vector<Member>> Room::members() const {
  auto events = state_events("m.room.member");
  if (!events) return std::unexpected(events.error());
  return members_from_state(*events);
}

Result<PowerLevels> Room::power_levels() const {
  auto pl = state_event("m.room.power_levels");
  if (!pl) return std::unexpected(pl.error());
  auto create = state_event("m.room.create");
  if (!create) return std::unexpected(create.error());
  const json* content = *pl ? json_object(**pl, "content") : nullptr;
  // The pointers lead into pl and create, which live until the call is done; null stands for an
  // event that is not stored.
  return PowerLevels::from(content, *create ? &**create : nullptr);
}

Result<std::string> Room::display_name() const {
  RoomNameInputs in;
  auto n = name();
  if (!n) return std::unexpected(n.error());
  in.name = *n;
  auto a = canonical_alias();
  if (!a) return std::unexpected(a.error());
  in.canonical_alias = *a;
  // A name or alias settles it, which spares reading the members.
  if (!in.name.empty() || !in.canonical_alias.empty()) return room_display_name(in);
  auto members_list = members();
  if (!members_list) return std::unexpected(members_list.error());
  std::map<std::string, std::string> names;
  std::int64_t joined = 0, invited = 0;
  for (const auto& m : *members_list) {
    names[m.user_id] = m.name;
    if (m.membership == "join") ++joined;
    if (m.membership == "invite") ++invited;
  }
  const auto& s = record_.summary;
  std::vector<std::string> heroes;
  if (auto listed = json_array(s, "m.heroes")) {
    for (const auto& h : *listed) {
      if (auto id = json_as_string(h); id && *id != own_user_id_) heroes.emplace_back(*id);
    }
  } else {
    for (const auto& m : *members_list) {
      if (m.user_id != own_user_id_ && (m.membership == "join" || m.membership == "invite")) heroes.push_back(m.user_id);
    }
    // Sorting by user id before cutting to five makes the choice independent of the order in which
    // the store lists members.
    std::sort(heroes.begin(), heroes.end());
    if (heroes.size() > 5) heroes.resize(5);
  }
  // Counts in the summary win over the ones made here: with 8 joined members stored and
  // m.joined_member_count at 120, 120 is used.
  joined = json_int_or(s, "m.joined_member_count", joined);
  invited = json_int_or(s, "m.invited_member_count", invited);
  for (const auto& h : heroes) in.hero_names.push_back(names.contains(h) ? names[h] : h);
  in.joined_member_count = joined;
  in.invited_member_count = invited;
  return room_display_name(in);
}

Result<std::vector<json>> Room::invite_state() const { return stores_->state->stripped_state(record_.room_id); }

}  // namespace mx
