// Events as the library hands them out: the JSON as received (kept whole, unknown fields
// included, so it round-trips) and, for an encrypted event, what the decryptor made of it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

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

// The text a sync answer came as, which the events received in it point into: the body (with
// room after its end for the parser) and the few strings of it that had to be unescaped.
struct ReceivedBody {
  std::string text;
  std::deque<std::string> unescaped;
};

// A timeline event as a sync answer brought it, not parsed into a TimelineEvent: its JSON text
// (checked whole at the door) and the fields that applying it reads. The views point into the
// ReceivedBody that whoever holds the event keeps. Only what few events have is kept apart, so
// that a large answer's events stay small.
struct ReceivedEvent {
  std::string_view text;
  std::string_view event_id;
  std::string_view type;
  bool is_state = false;  // it carries a state_key (a string, checked at the door)

  struct Extra {
    std::string transaction_id;               // "unsigned"/"transaction_id" (an echo of a send of ours)
    nlohmann::json relates_to;                // "content"/"m.relates_to" when it is an object; else null
    nlohmann::json parsed;                    // the whole event once a step parsed it; else null
    std::optional<nlohmann::json> decrypted;  // of an "m.room.encrypted" event, as TimelineEvent has it
    std::string decryption_failure;
  };
  std::unique_ptr<Extra> extra;

  ReceivedEvent() = default;
  ReceivedEvent(ReceivedEvent&&) noexcept = default;
  ReceivedEvent& operator=(ReceivedEvent&&) noexcept = default;
  ReceivedEvent(const ReceivedEvent& other) { *this = other; }
  ReceivedEvent& operator=(const ReceivedEvent& other) {
    if (this == &other) return *this;
    text = other.text;
    event_id = other.event_id;
    type = other.type;
    is_state = other.is_state;
    extra = other.extra ? std::make_unique<Extra>(*other.extra) : nullptr;
    return *this;
  }

  Extra& extras() {
    if (!extra) extra = std::make_unique<Extra>();
    return *extra;
  }
  [[nodiscard]] std::string_view transaction_id() const { return extra ? std::string_view(extra->transaction_id) : std::string_view(); }
  // The parsed event, the decrypted one, the relation: nullptr when there is none (yet).
  [[nodiscard]] const nlohmann::json* parsed() const { return extra && !extra->parsed.is_null() ? &extra->parsed : nullptr; }
  [[nodiscard]] const nlohmann::json* decrypted() const { return extra && extra->decrypted ? &*extra->decrypted : nullptr; }
  [[nodiscard]] const nlohmann::json* relates_to() const { return extra && !extra->relates_to.is_null() ? &extra->relates_to : nullptr; }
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
