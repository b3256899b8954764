// Fresh copies of named events of one room, read from this device's event cache (no homeserver
// request), so that the search index can take in what a sync brought without re-reading the room.
#pragma once

#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/conversion.h"

namespace tovren::matrix {

inline constexpr const char* search_update_room_missing = "Conversation is no longer joined";
inline constexpr const char* search_update_timed_out = "Updating cached search history timed out";

// The listed events the cache holds, each once and in ascending id order, converted as the timeline
// converts them (edits applied, deletions shown); malformed and missing ids are skipped.
QCoro::Task<Result<TimelinePage>> update_search_history(ClientPtr client, std::string room_id,
                                                        std::vector<std::string> event_ids);
// update_search_history within 20 seconds.
QCoro::Task<Result<TimelinePage>> update_search_history_task(std::vector<std::string> event_ids, ClientPtr client,
                                                             std::string room_id);
// On the session runtime; "Search update task failed" when the body does not complete.
QCoro::Task<Result<TimelinePage>> update_search_history(SessionPtr session, std::string room_id,
                                                        std::vector<std::string> event_ids);

}  // namespace tovren::matrix
