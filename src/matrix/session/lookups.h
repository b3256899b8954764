// Lookups behind Matrix permalinks: a linked user's name and avatar from the homeserver, and the room
// a link names (an alias asked of the room directory, a room id taken as it is). The entries spawn
// their bodies on the session runtime (matrix_task.h).
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

struct LinkedUserProfile {
  std::string user_id;
  std::string display_name;  // never empty: the user id when the profile has no name
  std::optional<std::string> avatar_url;
  bool operator==(const LinkedUserProfile&) const = default;
};

// A text that is not a user id fails with the parser's message before any request.
QCoro::Task<Result<LinkedUserProfile>> load_user_profile_task(ClientPtr client, std::string user_id);
// "Linked profile request failed".
QCoro::Task<Result<LinkedUserProfile>> load_user_profile(SessionPtr session, std::string user_id);

// "#alias:server" is resolved by the room directory; any other text must be a room id and is
// returned without a request.
QCoro::Task<Result<std::string>> resolve_room_alias_task(ClientPtr client, std::string room);
// "Room link resolution failed".
QCoro::Task<Result<std::string>> resolve_room_alias(SessionPtr session, std::string room);

}  // namespace tovren::matrix
