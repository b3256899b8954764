// Accepting an invitation: the join of the invited room, and for a direct chat its record in the
// account's "m.direct" data under the inviter, so the room is listed among the direct chats.
#pragma once

#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

// `direct_with`: the inviter of a direct invitation, none for a room or space. The inviter comes
// from the invite event, so it is used only when it parses as a user id; the room id is parsed
// before anything is sent. A room the client does not know after the join is not marked.
QCoro::Task<Status> accept_invite_task(mx::Client& client, std::string room_id, std::optional<std::string> direct_with);
// The UI-side entry ("Matrix invite acceptance task failed").
QCoro::Task<Status> accept_invite(SessionPtr session, std::string room_id, std::optional<std::string> direct_with);

}  // namespace tovren::matrix
