// Events as the library hands them out: the JSON as received (kept whole, unknown fields
// included, so it round-trips) and, for an encrypted event, what the decryptor made of it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mx {

struct TimelineEvent {
  nlohmann::json raw;                      // the event as the homeserver sent it
  std::optional<nlohmann::json> decrypted; // the decrypted event of an "m.room.encrypted" one
  std::string decryption_failure;          // why it could not be decrypted; empty otherwise

  // The decrypted event when there is one, else the event as received.
  [[nodiscard]] const nlohmann::json& event() const { return decrypted ? *decrypted : raw; }
  [[nodiscard]] std::string event_id() const { return raw.value("event_id", std::string()); }
  [[nodiscard]] std::string type() const { return event().value("type", std::string()); }
  [[nodiscard]] std::string sender() const { return raw.value("sender", std::string()); }
  [[nodiscard]] std::int64_t origin_server_ts() const {
    auto it = raw.find("origin_server_ts");
    return it != raw.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
  }
  [[nodiscard]] bool is_undecryptable() const {
    return !decrypted && raw.value("type", std::string()) == "m.room.encrypted";
  }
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

// Small JSON readers that never throw.
inline std::string json_string(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
inline const nlohmann::json* json_object(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it != j.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace mx
