// Read-modify-write changes of a room's whole state event (the pinned list, the power levels) run
// one after another per room and event type within this process, so that two changes started
// together cannot each write what they read and undo the other. Changes by other clients remain
// the homeserver's last-writer-wins.
#pragma once

#include <memory>
#include <qcoro/qcorotask.h>
#include <string>

#include "matrix/session/channel.h"

namespace tovren::matrix {

// Waits until no earlier change of (room, event type) is running; the change runs while the guard lives.
QCoro::Task<AsyncMutex::Guard> enter_state_change(std::string room_id, std::string event_type);

}  // namespace tovren::matrix
