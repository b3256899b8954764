// The session side of the user's own typing notice: "not typing" for the room left first, then the
// notice for the room typed in, which asks the homeserver to keep it for `timeout`. A failed notice
// is dropped; the next notice the typing state asks for goes out as usual.
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <string>

#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

QCoro::Task<> send_typing_notices(SessionHandle session, std::string room_id, std::optional<std::string> previous_room,
                                  bool typing, std::chrono::milliseconds timeout);

}  // namespace tovren::ui::port
