// Marking a group of rooms read: one read-state request per room (mark_read), at most 6 in flight,
// each room's outcome handed on the moment its request finishes.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

#include "error.h"
#include "matrix/session/channel.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

inline constexpr std::size_t mark_read_in_flight_limit = 6;

struct RoomReadOutcome {
  Status result;
  RoomSummary room;
};

// One request for one room.
using RoomReadRequest = std::function<QCoro::Task<Status>(const RoomSummary& room)>;

// The outcomes in order of completion; the channel closes after the last room's. When the receiver
// is dropped, rooms not yet started are never asked for. Runs on the calling thread's event loop.
Receiver<RoomReadOutcome> mark_rooms_read(SessionPtr session, std::vector<RoomSummary> rooms, bool unread);
// The same schedule over any request.
Receiver<RoomReadOutcome> mark_rooms_read_with(std::vector<RoomSummary> rooms, RoomReadRequest request);

}  // namespace tovren::matrix
