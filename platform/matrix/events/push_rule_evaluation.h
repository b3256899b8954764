// The account's push rules applied to one room event on this device, as the homeserver applies
// them: the homeserver cannot read an encrypted event, so what the decrypted one notifies and
// highlights is only known here.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "mx/events/power_levels.h"

namespace mx {

// What the evaluation knows about the room and the user.
struct PushContext {
  std::string room_id;
  std::string own_user_id;
  std::string own_display_name;           // the user's name in the room; empty: none
  std::int64_t member_count = 0;          // joined members
  const PowerLevels* levels = nullptr;    // null: the room has no power levels (nobody may notify the room)
};

struct PushActions {
  bool notify = false;
  bool highlight = false;
  bool operator==(const PushActions&) const = default;
};

// `rules`: the content of the "m.push_rules" account data ({"global": {"override": [...], ...}}).
// The first enabled rule that matches, in the order override, content, room, sender, underride,
// gives the actions; no match, or an unknown condition kind, notifies nothing.
PushActions evaluate_push_rules(const nlohmann::json& rules, const nlohmann::json& event, const PushContext& context);

// Glob match ("*" any run, "?" one character), case-insensitive for ASCII letters; with
// `words`, the pattern may match any run of `value` between word boundaries.
bool push_glob_match(std::string_view pattern, std::string_view value, bool words);

}  // namespace mx
