// The session port's side of Matrix links: the room an alias names, asked of the homeserver's
// room directory.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>

#include "error.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// The room id of "#alias:server"; the generation is the link's, handed back with the answer.
QCoro::Task<Outcome<Result<std::string>>> resolve_room_alias(SessionHandle session, std::uint64_t generation, std::string alias);

}  // namespace tovren::ui::port
