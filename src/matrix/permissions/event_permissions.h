// Overrides of the level needed to send one event type: the "events" member of the room's
// "m.room.power_levels" content, changed by a read-modify-write of the whole content as the
// homeserver holds it (every other member travels back unchanged).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

inline constexpr std::int64_t max_matrix_integer = 9007199254740991;  // 2^53 - 1

// The "events" member of the room's power levels as the homeserver held it just before a change
// and as the change left it (entries that are not whole numbers are left out).
struct EventLevelChange {
  std::map<std::string, std::int64_t> before, after;
};
// The whole-number entries of a power-levels content's "events" object.
std::map<std::string, std::int64_t> event_levels_of(const nlohmann::json& content);

// The event type must be non-empty without white space; the level within +-(2^53 - 1).
Status check_event_permission_input(const std::string& event_type, std::optional<std::int64_t> level);
// Sets (a level) or removes (none) the type's entry of the content's "events" object.
Status set_event_power_level(nlohmann::json& content, const std::string& event_type, std::optional<std::int64_t> level);
// Fetches the room's power levels from the homeserver, changes one entry and sends them back.
QCoro::Task<Result<EventLevelChange>> change_power_levels(mx::Client& client, std::string room_id, std::string event_type,
                                        std::optional<std::int64_t> level);
// The body: checks, then the room among the client's rooms, then the change.
QCoro::Task<Result<EventLevelChange>> set_event_permission_task(mx::Client& client, std::string room_id, std::string event_type,
                                              std::optional<std::int64_t> level);
// The UI-side entry ("Event permission task failed").
QCoro::Task<Result<EventLevelChange>> set_event_permission(SessionPtr session, std::string room_id, std::string event_type,
                                         std::optional<std::int64_t> level);

}  // namespace tovren::matrix
