/*
 * Builds the redacted form of an event from an allow-list: a fresh object takes the listed
 * top-level keys, then the content keys its type permits, so whatever is not named is dropped. A
 * type without a branch of its own ends with an empty content object. The target lookup stands
 * apart: redact_event does not compare that id with the event it is given.
 */
#include "mx/events/redaction.h"

#include <initializer_list>

#include "mx/base/json_read.h"

namespace mx {

using json = nlohmann::json;

std::optional<std::string> redaction_target(const json& redaction) {
  if (auto target = json_optional_string(redaction, "redacts")) return target;
  if (auto c = json_object(redaction, "content")) return json_optional_string(*c, "redacts");
  return std::nullopt;
}

json redact_event(const json& event, const json& redaction) {
  static const std::initializer_list<const char*> top = {"event_id", "type", "room_id", "sender", "state_key", "hashes",
                                                          "signatures", "depth", "prev_events", "auth_events", "origin_server_ts"};
  json out = json::object();
  for (auto key : top) {
    if (auto m = json_member(event, key)) out[key] = *m;
  }
  std::string type = json_string(event, "type");
  json content = json::object();
  const json empty = json::object();
  const json* c = json_object(event, "content");
  // Content that is missing or not an object reads as empty; `empty` is a named local because
  // `old` may refer to it until the end.
  const json& old = c ? *c : empty;
  auto keep = [&](std::initializer_list<const char*> keys) {
    for (auto key : keys) {
      if (auto m = json_member(old, key)) content[key] = *m;
    }
  };
  if (type == "m.room.member") {
    keep({"membership", "join_authorised_via_users_server"});
    if (auto tpi = json_object(old, "third_party_invite")) {
      // Of the invite only "signed" survives; an invite without it leaves no "third_party_invite"
      // behind.
      if (auto sig = json_member(*tpi, "signed")) content["third_party_invite"] = json{{"signed", *sig}};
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
  // "unsigned" is not in the list above, so the event's earlier one is gone and this key stands
  // alone in it.
  out["unsigned"] = json{{"redacted_because", redaction}};
  return out;
}

}  // namespace mx
