// The session side of joining a room by address: the join (which waits for the room to sync),
// then the room list read again so it holds the joined room.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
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

// A join followed by a read of the room list whatever the join's result, so a room that entered the
// list meanwhile shows too; a failed read is left out of the outcome, never turned into a failure.
struct JoinedRooms {
  Result<std::string> joined = std::unexpected(Error("no session"));  // the joined room's id
  std::optional<std::vector<RoomSummary>> rooms;                       // none when the read failed
};
QCoro::Task<Outcome<JoinedRooms>> join_and_read_rooms(SessionHandle session, std::uint64_t generation, std::string target,
                                                      std::vector<std::string> via);

}  // namespace tovren::ui::port
