// The session side of read state: one conversation's read receipt, and Mark as Read for a group of
// rooms (at most 6 requests at once, each room's result handed on as it completes).
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// An "m.read" receipt for the event, in the thread of `thread_root` or the main timeline
// ("Conversation receipt task failed" when it does not complete).
QCoro::Task<Outcome<Status>> save_conversation_read_state(SessionHandle session, std::string room_id,
                                                          std::optional<std::string> thread_root, std::string event_id);

struct RoomReadResult {
  Status result;
  RoomSummary room;
};

// Marks the rooms read; `each` gets every room's result in order of completion, on the calling
// thread. Ends after the last room's.
QCoro::Task<> mark_rooms_read(SessionHandle session, std::vector<RoomSummary> rooms,
                              std::function<void(Outcome<RoomReadResult>)> each);

}  // namespace tovren::ui::port
