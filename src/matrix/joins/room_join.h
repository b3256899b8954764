// Joining a room by its id or one of its addresses, through the given servers. The join returns
// once the joined room has come back in a sync, so the room list read next holds it with its
// details; that wait is bounded.
#pragma once

#include <chrono>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

inline constexpr std::chrono::seconds room_sync_wait{30};
inline constexpr std::string_view room_not_synced_text =
    "Joined, but room details have not synced yet. Try joining again once connected";

// The target (a room id or alias) and every via entry are checked before anything is sent; the
// joined room's id, also for an alias. `sync_wait` bounds the wait for the room to sync.
QCoro::Task<Result<std::string>> join_room_task(mx::Client& client, std::string target, std::vector<std::string> via,
                                                std::chrono::milliseconds sync_wait = room_sync_wait);
// The UI-side entry ("Matrix join task failed").
QCoro::Task<Result<std::string>> join_room(SessionPtr session, std::string target, std::vector<std::string> via);

}  // namespace tovren::matrix
