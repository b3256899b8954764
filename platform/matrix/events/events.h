// Events as the library hands them out: the JSON as received (kept whole, unknown fields
// included, so it round-trips) and, for an encrypted event, what the decryptor made of it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "mx/base/json_read.h"

namespace mx {

struct TimelineEvent {
  nlohmann::json raw;                      // the event as the homeserver sent it
  std::optional<nlohmann::json> decrypted; // the decrypted event of an "m.room.encrypted" one
  std::string decryption_failure;          // why it could not be decrypted; empty otherwise

  // The decrypted event when there is one, else the event as received.
  [[nodiscard]] const nlohmann::json& event() const { return decrypted ? *decrypted : raw; }
  // Empty (or 0) when the event lacks the field or has it with another type.
  [[nodiscard]] std::string event_id() const { return json_string(raw, "event_id"); }
  [[nodiscard]] std::string type() const { return json_string(event(), "type"); }
  [[nodiscard]] std::string sender() const { return json_string(raw, "sender"); }
  [[nodiscard]] std::int64_t origin_server_ts() const { return json_int_or(raw, "origin_server_ts", 0); }
  [[nodiscard]] bool is_undecryptable() const { return !decrypted && json_string_view(raw, "type") == "m.room.encrypted"; }
  bool operator==(const TimelineEvent&) const = default;
};

// A decrypted event completed with what only the outer encrypted event carries (ids, sender,
// timestamps, unsigned data); the decrypted event's own fields win.
inline nlohmann::json with_outer_fields(const nlohmann::json& outer, nlohmann::json decrypted) {
  if (!decrypted.is_object()) decrypted = nlohmann::json::object();
  for (auto key : {"event_id", "sender", "origin_server_ts", "room_id", "unsigned"}) {
    if (auto it = outer.find(key); it != outer.end() && !decrypted.contains(key)) decrypted[key] = *it;
  }
  return decrypted;
}

}  // namespace mx
