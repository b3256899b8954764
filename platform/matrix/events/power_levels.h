// Power levels of a room ("m.room.power_levels" with its defaults) and the checks built on them.
// In room versions that privilege creators, the creators outrank every level.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

namespace mx {

inline constexpr std::int64_t creator_power_level = std::numeric_limits<std::int64_t>::max();

struct PowerLevels {
  std::int64_t users_default = 0;
  std::int64_t events_default = 0;
  std::int64_t state_default = 50;
  std::int64_t ban = 50;
  std::int64_t kick = 50;
  std::int64_t redact = 50;
  std::int64_t invite = 0;
  std::int64_t notifications_room = 50;
  std::map<std::string, std::int64_t> users;
  std::map<std::string, std::int64_t> events;
  std::set<std::string> creators;  // privileged creators (empty in older room versions)

  // From the content of "m.room.power_levels" (nullptr: the room has none) and the room's
  // "m.room.create" event (for the version rule on creators). Malformed values keep defaults;
  // levels given as decimal strings are accepted as older servers send them.
  static PowerLevels from(const nlohmann::json* content, const nlohmann::json* create_event);

  [[nodiscard]] std::int64_t user_level(const std::string& user_id) const;
  [[nodiscard]] std::int64_t event_level(const std::string& event_type, bool is_state) const;
  [[nodiscard]] bool can_send(const std::string& user_id, const std::string& event_type, bool is_state) const;

 private:
  bool had_event_ = false;
};

// Room versions whose creators hold unlimited power.
bool room_version_privileges_creators(const std::string& room_version);

}  // namespace mx
