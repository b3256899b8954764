// Leaving a room together with the older versions it replaced. A predecessor is followed only when
// its own tombstone names the later room as its replacement: a room's creator can name any room
// as its predecessor, and leaving must not reach an unrelated room.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

// The predecessor named by a room's "m.room.create" content, when the predecessor's
// "m.room.tombstone" content names `room_id` as its replacement.
std::optional<std::string> confirmed_predecessor(const nlohmann::json& create_content, const std::string& room_id,
                                                 const nlohmann::json& predecessor_tombstone);

// Leaves the room, then each confirmed predecessor the client holds and the user is still in. The
// room's own leave decides the outcome; a predecessor's failure is only logged.
QCoro::Task<Status> leave_room_with_predecessors(mx::Client& client, std::string room_id);

}  // namespace tovren::matrix
