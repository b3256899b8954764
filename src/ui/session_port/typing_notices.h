// The session side of the user's own typing notice: "not typing" for the room left first, then the
// notice for the room typed in. A failed notice is dropped; the next keystroke sends again.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

QCoro::Task<> send_typing_notices(SessionHandle session, std::string room_id, std::optional<std::string> previous_room,
                                  bool typing);

}  // namespace tovren::ui::port
