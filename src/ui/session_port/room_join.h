// The session side of joining a room by address: the join (which waits for the room to sync),
// then the room list read again so it holds the joined room.
#pragma once

#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

#include "error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct JoinOutcome {
  // The joined room's id; a failed read of the room list after the join is the outcome too.
  Result<std::string> joined = std::unexpected(Error("no session"));
  std::vector<RoomSummary> rooms;  // the list read after the join
};
QCoro::Task<Outcome<JoinOutcome>> join_room_by_address(SessionHandle session, std::uint64_t generation, std::string target,
                                                       std::vector<std::string> via);

}  // namespace tovren::ui::port
