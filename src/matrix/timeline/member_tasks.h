// Two member operations of a room: the users banned from it (for the member panel's banned list)
// and the user's typing notice.
#pragma once

#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

// The banned members in the homeserver's order, each with its level from the stored power levels
// (0 for everyone when they cannot be read); within 20 seconds ("Loading banned members timed out").
QCoro::Task<Result<std::vector<MemberSummary>>> load_banned_members_task(std::string room_id, ClientPtr client);
// A typing notice asks the homeserver to keep it for `timeout_ms` (a not-typing notice names none).
QCoro::Task<Status> set_typing_task(std::string room_id, bool typing, ClientPtr client, int timeout_ms = 30000);

QCoro::Task<Result<std::vector<MemberSummary>>> load_banned_members(SessionPtr session, std::string room_id);
QCoro::Task<Status> set_typing(SessionPtr session, std::string room_id, bool typing, int timeout_ms);

}  // namespace tovren::matrix
