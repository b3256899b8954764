/*
 * Derives a room's notification level from push rules held as raw JSON. A room's own mode is
 * sought in the override rules and then in the room rules; the default for its kind comes from the
 * underride rules. Missing or malformed parts are treated as absent, so an empty rule set gives no
 * own mode and a default of Mentions.
 */
#include "matrix/rooms/notification_settings.h"

#include "mx/events/events.h"

namespace tovren::matrix {

using json = nlohmann::json;

namespace {

// A rule counts as enabled unless the flag is a boolean false.
bool enabled(const json& rule) {
  auto it = rule.find("enabled");
  return it == rule.end() || !it->is_boolean() || it->get<bool>();
}

// Only the plain string "notify" counts; object entries are passed over, and an empty list means
// silence.
bool notifies(const json& rule) {
  auto it = rule.find("actions");
  if (it == rule.end() || !it->is_array()) return false;
  for (const auto& a : *it) {
    if (a == "notify") return true;
  }
  return false;
}

// An override rule that matches exactly this room by its id.
bool matches_only_room(const json& rule, const std::string& room_id) {
  // Exactly one condition is required, because a rule with further conditions would silence only
  // some of the room's events.
  auto it = rule.find("conditions");
  if (it == rule.end() || !it->is_array() || it->size() != 1) return false;
  const json& c = it->front();
  return mx::json_string(c, "kind") == "event_match" && mx::json_string(c, "key") == "room_id" &&
         mx::json_string(c, "pattern") == room_id;
}

}  // namespace

// The pointer refers into `rules_`, so it is valid only as long as this object and its rules are
// unchanged.
const json* NotificationSettings::rule_list(const char* kind) const {
  const json* global = mx::json_object(rules_, "global");
  if (!global) return nullptr;
  auto it = global->find(kind);
  return it != global->end() && it->is_array() ? &*it : nullptr;
}

// Overrides are read first, so a silenced room stays Off even when a room rule for it notifies.
// Disabled rules are skipped as if they did not exist.
std::optional<NotificationLevel> NotificationSettings::user_defined_mode(const std::string& room_id) const {
  if (const json* overrides = rule_list("override")) {
    for (const auto& r : *overrides) {
      if (r.is_object() && enabled(r) && mx::json_string(r, "rule_id") == room_id && matches_only_room(r, room_id) && !notifies(r)) {
        return NotificationLevel::Off;
      }
    }
  }
  if (const json* rooms = rule_list("room")) {
    for (const auto& r : *rooms) {
      if (r.is_object() && enabled(r) && mx::json_string(r, "rule_id") == room_id) {
        return notifies(r) ? NotificationLevel::All : NotificationLevel::Mentions;
      }
    }
  }
  return std::nullopt;
}

NotificationLevel NotificationSettings::default_mode(bool encrypted, bool one_to_one) const {
  const char* id = one_to_one ? (encrypted ? ".m.rule.encrypted_room_one_to_one" : ".m.rule.room_one_to_one")
                              : (encrypted ? ".m.rule.encrypted" : ".m.rule.message");
  if (const json* underrides = rule_list("underride")) {
    for (const auto& r : *underrides) {
      if (r.is_object() && mx::json_string(r, "rule_id") == id) {
        // The first rule with the id decides. Unlike in user_defined_mode, a disabled rule is not
        // skipped here but gives Mentions.
        return enabled(r) && notifies(r) ? NotificationLevel::All : NotificationLevel::Mentions;
      }
    }
  }
  return NotificationLevel::Mentions;
}

}  // namespace tovren::matrix
