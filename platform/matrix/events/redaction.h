// Redaction of an event: which keys survive when an event is redacted (room versions 11 and
// later, which keep a superset of what earlier versions keep for these types).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mx {

// The event with its content stripped and "unsigned/redacted_because" set to `redaction`.
nlohmann::json redact_event(const nlohmann::json& event, const nlohmann::json& redaction);
// The event id a redaction event removes ("redacts" at the top level or in its content).
std::optional<std::string> redaction_target(const nlohmann::json& redaction);

}  // namespace mx
