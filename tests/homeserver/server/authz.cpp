// Room authorisation: power levels, join rules and membership transitions.
#include <algorithm>
#include <limits>

#include "homeserver.h"

namespace ths {

// Decides whether an event may enter a room, from the room state before the event and without
// changing it. check_event_auth is the entry: returning means allowed, and a refusal leaves
// through forbidden or bad_json. It takes memberships, join rules and levels from the state
// through small helpers that fall back to defaults when an event or key is missing. Levels pass
// through as_level, which accepts integers and numeric strings and gives nothing for other values.
// New power levels get a further comparison with the old ones.
static std::optional<int64_t> as_level(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    char* end = nullptr;
    long long n = std::strtoll(s.c_str(), &end, 10);
    // The whole string must be a number: "50" gives 50, while "50x" and "" give nothing.
    if (!s.empty() && end && *end == 0) return n;
  }
  return std::nullopt;
}

// The pointer leads into `state` and is valid only as long as that entry is. Null means the room
// has no power levels event, which the callers treat differently from an empty one.
static const json* power_content(const StateMap& state) {
  auto it = state.find({"m.room.power_levels", ""});
  return it == state.end() ? nullptr : &it->second.content;
}

// A "creator" string in the content wins over the event's sender. Without a create event the
// result is empty.
static std::string room_creator(const StateMap& state) {
  auto it = state.find({"m.room.create", ""});
  if (it == state.end()) return {};
  if (it->second.content.contains("creator") && it->second.content["creator"].is_string())
    return it->second.content["creator"].get<std::string>();
  return it->second.sender;
}

// The fallback covers a missing event, a missing key and a value that is not a level.
static int64_t level_or(const json* pl, const char* key, int64_t fallback) {
  if (!pl || !pl->contains(key)) return fallback;
  return as_level((*pl)[key]).value_or(fallback);
}

// From room version 12 the creators (the create event's sender and its "additional_creators") hold
// unlimited power, whatever the power levels say.
static bool privileged_creator(const StateMap& state, const std::string& user_id) {
  auto it = state.find({"m.room.create", ""});
  if (it == state.end()) return false;
  const json& content = it->second.content;
  // A create event without a version string gives no such privilege. The number is compared, so
  // "11" fails and "12" passes.
  if (!content.contains("room_version") || !content["room_version"].is_string() ||
      std::atoi(content["room_version"].get<std::string>().c_str()) < 12)
    return false;
  if (it->second.sender == user_id) return true;
  auto extra = content.find("additional_creators");
  if (extra == content.end() || !extra->is_array()) return false;
  return std::any_of(extra->begin(), extra->end(), [&](const json& c) { return c.is_string() && c.get<std::string>() == user_id; });
}

// Looks in order at creator privilege, the user's own entry and users_default. Without a power
// levels event the creator has 100 and others 0. An own entry that cannot be read counts as 0 and
// does not fall back to users_default.
int64_t power_level(const StateMap& state, const std::string& user_id) {
  if (privileged_creator(state, user_id)) return std::numeric_limits<int64_t>::max();
  const json* pl = power_content(state);
  if (!pl) return user_id == room_creator(state) ? 100 : 0;
  if (pl->contains("users") && (*pl)["users"].is_object() && (*pl)["users"].contains(user_id))
    return as_level((*pl)["users"][user_id]).value_or(0);
  return level_or(pl, "users_default", 0);
}

// An entry for the event type wins over the defaults. State events need 50 if a power levels event
// exists without state_default, but 0 if there is no such event, so a new room can be set up.
int64_t required_level(const StateMap& state, const std::string& type, bool is_state) {
  const json* pl = power_content(state);
  if (pl && pl->contains("events") && (*pl)["events"].is_object() && (*pl)["events"].contains(type))
    return as_level((*pl)["events"][type]).value_or(0);
  if (is_state) return level_or(pl, "state_default", pl ? 50 : 0);
  return level_or(pl, "events_default", 0);
}

int64_t action_level(const StateMap& state, const std::string& action) {
  const json* pl = power_content(state);
  int64_t fallback = action == "invite" ? 0 : 50;
  return level_or(pl, action.c_str(), fallback);
}

// A user without a member event counts as having left, so callers need no separate case for
// strangers.
static std::string membership_in(const StateMap& state, const std::string& user) {
  auto it = state.find({"m.room.member", user});
  if (it == state.end()) return "leave";
  return it->second.content.value("membership", "leave");
}

static void check_power_levels_change(const std::string& version, const StateMap& state, const std::string& sender,
                                      const json& content) {
  int v = std::atoi(version.c_str());
  // From room version 10 every level must be an integer.
  auto check_int = [&](const json& value) {
    // The string "50" is a valid level in version 9 and refused in version 10.
    if (v >= 10 ? !value.is_number_integer() : !as_level(value)) bad_json("Power levels must be integers");
  };
  for (const char* k : {"users_default", "events_default", "state_default", "ban", "redact", "kick", "invite"})
    if (content.contains(k)) check_int(content[k]);
  for (const char* k : {"users", "events", "notifications"}) {
    if (!content.contains(k)) continue;
    if (!content[k].is_object()) bad_json(std::string(k) + " must be an object");
    for (auto& [key, value] : content[k].items()) {
      check_int(value);
      if (std::string(k) == "users" && !valid_user_id(key)) bad_json("Invalid user id in users");
    }
  }
  const json* old = power_content(state);
  // The first power levels event has nothing to be compared with, so only its form is checked.
  if (!old) return;
  // Taken from the old state, so the new content cannot raise the sender's own limit.
  int64_t mine = power_level(state, sender);
  auto lvl = [](const json& c, const char* key, int64_t fallback) -> int64_t {
    if (!c.contains(key)) return fallback;
    return as_level(c[key]).value_or(fallback);
  };
  struct Top {
    const char* key;
    int64_t fallback;
  };
  // Missing keys are compared by their defaults, so writing "ban": 50 where it was absent is no
  // change. A sender with 50 may lower ban from 50 to 40 but not raise it to 60, as neither the
  // old nor the new value may exceed the sender's level.
  for (Top t : {Top{"users_default", 0}, Top{"events_default", 0}, Top{"state_default", 50}, Top{"ban", 50},
                Top{"redact", 50}, Top{"kick", 50}, Top{"invite", 0}}) {
    int64_t a = lvl(*old, t.key, t.fallback), b = lvl(content, t.key, t.fallback);
    if (a == b) continue;
    if (a > mine || b > mine) forbidden("You don't have permission to change that power level");
  }
  auto compare_map = [&](const char* key, bool users) {
    json a = old->contains(key) && (*old)[key].is_object() ? (*old)[key] : json::object();
    json b = content.contains(key) && content[key].is_object() ? content[key] : json::object();
    // Keys of both maps are needed, so that removed entries are checked as well as added ones.
    std::set<std::string> keys;
    for (auto& [k, x] : a.items()) keys.insert(k);
    for (auto& [k, x] : b.items()) keys.insert(k);
    for (const auto& k : keys) {
      // INT64_MIN stands for an absent entry.
      int64_t x = a.contains(k) ? as_level(a[k]).value_or(INT64_MIN) : INT64_MIN;
      int64_t y = b.contains(k) ? as_level(b[k]).value_or(INT64_MIN) : INT64_MIN;
      if (x == y) continue;
      if (x > mine || y > mine) forbidden("You don't have permission to change that power level");
      // Another user's entry must be strictly below the sender's level: with 100 one cannot demote
      // someone else at 100, but can lower oneself.
      if (users && k != sender && x != INT64_MIN && x >= mine)
        forbidden("You cannot change the power level of a user with a level equal to or above yours");
    }
  };
  compare_map("events", false);
  compare_map("users", true);
}

void check_event_auth(Homeserver& hs, const std::string& version, const StateMap& state, const std::string& sender,
                      const std::string& type, const std::optional<std::string>& state_key, const json& content) {
  int v = std::atoi(version.c_str());
  if (type == "m.room.create") {
    // A create event is only allowed as the very first event, and the check after this block makes
    // each other event wait for it.
    if (!state.empty()) forbidden("The room already exists");
    return;
  }
  if (!state.count({"m.room.create", ""})) forbidden("Unknown room");
  std::string sender_membership = membership_in(state, sender);

  if (type == "m.room.member") {
    if (!state_key) bad_json("Member events need a state key");
    if (!content.contains("membership") || !content["membership"].is_string()) bad_json("membership must be a string");
    const std::string target = *state_key;
    const std::string m = content["membership"].get<std::string>();
    const std::string target_membership = membership_in(state, target);
    int64_t sender_level = power_level(state, sender);
    int64_t target_level = power_level(state, target);
    auto join_rule_it = state.find({"m.room.join_rules", ""});
    // Without a join rules event the room is treated as invite-only.
    std::string join_rule =
        join_rule_it == state.end() ? "invite" : join_rule_it->second.content.value("join_rule", "invite");

    if (m == "join") {
      if (sender != target) forbidden("Cannot force another user to join");
      // The creator's own join right after the create event.
      if (state.size() == 1 && sender == room_creator(state)) return;
      // Tested before the join rule, so a ban also holds in a public room.
      if (target_membership == "ban") forbidden("You are banned from this room");
      // A user already in the room may send another join, as a change of display name does.
      if (target_membership == "join") return;
      if (join_rule == "public") return;
      // An invite only helps under these rules; with any other value, such as "private", the join
      // is refused even for an invited user.
      if (target_membership == "invite" &&
          (join_rule == "invite" || join_rule == "knock" || join_rule == "restricted" || join_rule == "knock_restricted"))
        return;
      bool restricted = (join_rule == "restricted" && v >= 8) || (join_rule == "knock_restricted" && v >= 10);
      if (restricted) {
        // The iterator is valid here, because a restricted rule can only have come from an
        // existing event.
        const json& jr = join_rule_it->second.content;
        if (jr.contains("allow") && jr["allow"].is_array()) {
          for (const auto& a : jr["allow"]) {
            // `state` covers only this room, so membership in the allowed rooms is asked of the
            // server. Being joined to one of them is enough.
            if (a.is_object() && a.value("type", "") == "m.room_membership" && a.contains("room_id") &&
                a["room_id"].is_string() && hs.membership(a["room_id"].get<std::string>(), sender) == "join")
              return;
          }
        }
      }
      forbidden("You are not invited to this room.");
    }
    if (m == "invite") {
      if (sender_membership != "join") forbidden("You are not in the room");
      if (target_membership == "ban") forbidden(target + " is banned from the room");
      if (target_membership == "join") forbidden(target + " is already in the room.");
      if (sender_level < action_level(state, "invite")) forbidden("You don't have permission to invite users");
      return;
    }
    if (m == "leave") {
      if (sender == target) {
        // Leaving also covers turning down an invite and taking back a knock. A banned user cannot
        // lift the ban this way.
        if (target_membership == "join" || target_membership == "invite" || target_membership == "knock") return;
        forbidden("You are not in the room");
      }
      if (sender_membership != "join") forbidden("You are not in the room");
      // Lifting a ban needs the ban level and then the kick test below as well. With kick at 50
      // and ban at 75, a sender at 60 can kick but not unban.
      if (target_membership == "ban" && sender_level < action_level(state, "ban"))
        forbidden("You don't have permission to unban users");
      // The target must be strictly lower, so a user at 50 cannot kick another at 50.
      if (sender_level >= action_level(state, "kick") && target_level < sender_level) return;
      forbidden("You don't have permission to kick this user");
    }
    if (m == "ban") {
      if (sender_membership != "join") forbidden("You are not in the room");
      if (sender_level >= action_level(state, "ban") && target_level < sender_level) return;
      forbidden("You don't have permission to ban this user");
    }
    if (m == "knock") {
      // Each rule counts only from the room version that has it: "knock" from 7,
      // "knock_restricted" from 10.
      bool knockable = (join_rule == "knock" && v >= 7) || (join_rule == "knock_restricted" && v >= 10);
      if (!knockable) forbidden("This room does not accept knocks");
      if (sender != target) forbidden("Cannot knock on behalf of another user");
      if (target_membership == "ban" || target_membership == "join" || target_membership == "invite")
        forbidden("You cannot knock on this room");
      return;
    }
    bad_json("Unknown membership " + m);
  }

  if (sender_membership != "join") forbidden("You are not in the room");
  // A state key that starts with '@' is taken as a user id and may only be the sender's own,
  // whatever their level.
  if (state_key && !state_key->empty() && (*state_key)[0] == '@' && *state_key != sender)
    forbidden("You cannot set state for another user");
  // The presence of a state key makes it a state event, even when the key is empty. With only
  // default levels set, a message needs 0 and a topic 50.
  if (power_level(state, sender) < required_level(state, type, state_key.has_value()))
    forbidden("You don't have permission to send " + type);
  // Comes after the level test, so the sender is already known to be allowed to send this type;
  // what remains is which values they may change.
  if (type == "m.room.power_levels") check_power_levels_change(version, state, sender, content);
}

}  // namespace ths
