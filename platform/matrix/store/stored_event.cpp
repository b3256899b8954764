/*
 * Turns stored JSON text back into values, with the event reader built on the object reader. Both
 * give an empty result instead of an error, so a caller can pass over one bad row and keep the
 * rest.
 */
#include "mx/store/stored_event.h"

#include <spdlog/spdlog.h>

#include "mx/api/json_values.h"
#include "mx/base/json_read.h"

namespace mx::store {

std::optional<nlohmann::json> read_stored_object(std::string_view text, std::string_view table, std::string_view room_id) {
  auto value = api::parse_json_object(text);
  if (!value) {
    spdlog::debug("store: skipped an unreadable value in {} of room {}", table, room_id);
    return std::nullopt;
  }
  return std::move(*value);
}

std::optional<nlohmann::json> read_stored_event(std::string_view text, std::string_view table, std::string_view room_id,
                                                SenderRule sender) {
  auto event = read_stored_object(text, table, room_id);
  if (!event) return std::nullopt;
  // With a string type but the number 5 as sender, an event is dropped under SenderRule::required
  // and kept under none.
  if (!json_string_view(*event, "type") || (sender == SenderRule::required && !json_string_view(*event, "sender"))) {
    spdlog::debug("store: skipped an event in {} of room {} whose type or sender is not a string", table, room_id);
    return std::nullopt;
  }
  return event;
}

}  // namespace mx::store
