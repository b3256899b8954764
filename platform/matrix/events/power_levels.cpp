/*
 * Turns the JSON of a room's power levels and create event into a PowerLevels, then answers who
 * may send what. Building starts from the struct's defaults and overwrites only the values that
 * parse, so one malformed entry does not spoil the rest. The create event is read last, because
 * what it adds depends on the room version and on whether levels were given. The queries compare a
 * user's level with the one an event type needs.
 */
#include "mx/events/power_levels.h"

#include <charconv>
#include <limits>

#include "mx/events/events.h"

namespace mx {

using json = nlohmann::json;

namespace {
// The unsigned test comes first because is_number_integer() is also true for unsigned values, and
// one above the int64 maximum would turn negative. A string must be a number to its last
// character: "50" gives 50, "5x" gives nothing.
std::optional<std::int64_t> level_of(const json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (auto s = json_as_string(v)) {
    std::int64_t out = 0;
    auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
    if (ec == std::errc() && p == s->data() + s->size()) return out;
  }
  return std::nullopt;
}
void read(const json& c, const char* key, std::int64_t& into) {
  if (auto m = json_member(c, key)) {
    if (auto l = level_of(*m)) into = *l;
  }
}
}  // namespace

bool room_version_privileges_creators(const std::string& v) {
  // Versions "12" and later numbered versions.
  if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 6) return false;
  // Only one to six digits get here, so stoi cannot throw; "11" gives false, "12" true.
  return std::stoi(v) >= 12;
}

PowerLevels PowerLevels::from(const json* content, const json* create_event) {
  PowerLevels p;
  if (content && content->is_object()) {
    // Set even for an empty object, which therefore keeps state_default at 50 and rules out the
    // creator's level 100 below.
    p.had_event_ = true;
    read(*content, "users_default", p.users_default);
    read(*content, "events_default", p.events_default);
    read(*content, "state_default", p.state_default);
    read(*content, "ban", p.ban);
    read(*content, "kick", p.kick);
    read(*content, "redact", p.redact);
    read(*content, "invite", p.invite);
    if (auto n = json_object(*content, "notifications")) read(*n, "room", p.notifications_room);
    if (auto u = json_object(*content, "users")) {
      for (const auto& [user, v] : u->items()) {
        if (auto l = level_of(v)) p.users[user] = *l;
      }
    }
    if (auto e = json_object(*content, "events")) {
      for (const auto& [type, v] : e->items()) {
        if (auto l = level_of(v)) p.events[type] = *l;
      }
    }
  } else {
    p.state_default = 0;  // no power levels: state needs no level
  }
  if (create_event && create_event->is_object()) {
    const json* cc = json_object(*create_event, "content");
    // A create event without a version is of room version 1.
    const std::string version = cc ? json_string(*cc, "room_version") : std::string();
    if (room_version_privileges_creators(version)) {
      auto sender = json_string(*create_event, "sender");
      if (!sender.empty()) p.creators.insert(sender);
      if (auto extra = cc ? json_array(*cc, "additional_creators") : nullptr) {
        for (const auto& u : *extra) {
          if (auto id = json_as_string(u)) p.creators.emplace(*id);
        }
      }
    } else if (!p.had_event_) {
      // Without power levels the creator has level 100 in older versions.
      auto creator = cc ? json_string(*cc, "creator") : std::string();
      if (creator.empty()) creator = json_string(*create_event, "sender");
      if (!creator.empty()) p.users[creator] = 100;
    }
  }
  return p;
}

std::int64_t PowerLevels::user_level(const std::string& user_id) const {
  // Checked before users, so an entry there cannot lower a creator.
  if (creators.contains(user_id)) return creator_power_level;
  auto it = users.find(user_id);
  return it != users.end() ? it->second : users_default;
}

std::int64_t PowerLevels::event_level(const std::string& type, bool is_state) const {
  auto it = events.find(type);
  if (it != events.end()) return it->second;
  return is_state ? state_default : events_default;
}

// An equal level is enough: with the defaults, a user at 50 can send state and one at 49 cannot.
bool PowerLevels::can_send(const std::string& user, const std::string& type, bool is_state) const {
  return user_level(user) >= event_level(type, is_state);
}

}  // namespace mx
