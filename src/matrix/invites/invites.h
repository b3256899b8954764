// Inviting a user by full Matrix id: the invitee's profile is looked up first so that a mistyped
// or unknown id fails with a text that asks the user to check it, then the invite is sent; one
// 30-second budget covers both requests.
#pragma once

#include <chrono>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

inline constexpr std::chrono::milliseconds invitation_timeout{30000};

// The profile look-up, then the invite. A homeserver that refuses profile look-ups (403) does not
// stop the invitation; only a failed look-up of another kind (no such user, unreachable) does.
QCoro::Task<Status> invite_user_request(mx::Client& client, std::string user_id, std::string room_id);
QCoro::Task<Status> invite_user_task(mx::Client& client, std::string room_id, std::string user_id,
                                     std::chrono::milliseconds timeout = invitation_timeout);
// The UI-side entry ("Matrix invite task failed").
QCoro::Task<Status> invite_user(SessionPtr session, std::string room_id, std::string user_id);

}  // namespace tovren::matrix
