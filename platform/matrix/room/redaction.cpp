/*
 * Finds the event a redaction points at and builds the stripped event that remains afterwards.
 * redact_event works from allow lists: it copies listed top-level fields and, depending on the
 * event type, listed content fields into a new object, leaving its input untouched. A type without
 * a branch, such as m.room.message, ends with empty content.
 */
#include "matrix/room/redaction.h"

#include <initializer_list>

namespace mx {

using json = nlohmann::json;

std::optional<std::string> redaction_target(const json& redaction) {
  if (!redaction.is_object()) return std::nullopt;
  // The top-level field wins; the one in content is used only when that is missing or not a
  // string.
  if (auto it = redaction.find("redacts"); it != redaction.end() && it->is_string()) return it->get<std::string>();
  if (auto c = redaction.find("content"); c != redaction.end() && c->is_object()) {
    if (auto it = c->find("redacts"); it != c->end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

json redact_event(const json& event, const json& redaction) {
  static const std::initializer_list<const char*> top = {"event_id", "type", "room_id", "sender", "state_key", "hashes",
                                                          "signatures", "depth", "prev_events", "auth_events", "origin_server_ts"};
  json out = json::object();
  for (auto key : top) {
    if (auto it = event.find(key); it != event.end()) out[key] = *it;
  }
  std::string type = event.value("type", std::string());
  json content = json::object();
  const json empty = json::object();
  // Both branches are const lvalues, so this binds a reference and copies nothing; content that is
  // missing or not an object reads as empty.
  const json& old = event.contains("content") && event["content"].is_object() ? event["content"] : empty;
  auto keep = [&](std::initializer_list<const char*> keys) {
    for (auto key : keys) {
      if (auto it = old.find(key); it != old.end()) content[key] = *it;
    }
  };
  if (type == "m.room.member") {
    keep({"membership", "join_authorised_via_users_server"});
    if (auto tpi = old.find("third_party_invite"); tpi != old.end() && tpi->is_object() && tpi->contains("signed")) {
      content["third_party_invite"] = json{{"signed", (*tpi)["signed"]}};
    }
  } else if (type == "m.room.create") {
    content = old;
  } else if (type == "m.room.join_rules") {
    keep({"join_rule", "allow"});
  } else if (type == "m.room.power_levels") {
    keep({"ban", "events", "events_default", "invite", "kick", "redact", "state_default", "users", "users_default"});
  } else if (type == "m.room.history_visibility") {
    keep({"history_visibility"});
  } else if (type == "m.room.redaction") {
    keep({"redacts"});
  }
  out["content"] = std::move(content);
  // The event's own unsigned data was not copied above, so this is all it holds.
  out["unsigned"] = json{{"redacted_because", redaction}};
  return out;
}

}  // namespace mx
