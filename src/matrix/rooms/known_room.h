// The room operations' first step: the room among the rooms the client's store knows, whatever
// the user's membership, without asking the homeserver.
#pragma once

#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "mx/client/client.h"

namespace tovren::matrix {

// The room, or `missing_text` when the store has none; a store failure gives the library's text.
QCoro::Task<Result<mx::Room>> find_known_room(mx::Client& client, std::string room_id, std::string missing_text);

// The server name of the signed-in user (empty without one): the "via" of the space links written here.
std::string own_server_name(const mx::Client& client);

}  // namespace tovren::matrix
