// Marking a group of rooms read: one read-state request per room (mark_read), at most 6 in flight,
// each room's outcome handed on the moment its request finishes.
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/channel.h"
#include "matrix/session/matrix_client.h"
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

inline constexpr std::chrono::seconds read_state_limit{20};
inline constexpr const char* read_state_timed_out = "Saving conversation read state timed out";
inline constexpr const char* conversation_not_joined = "Conversation is no longer joined";
inline constexpr const char* main_receipt_thread = "main";

// The read state of one conversation: an "m.read" receipt for the event, in the thread of
// `thread_root` when given, else in the main timeline (receipt thread "main"), which also clears
// the room's marked-unread flag on the homeserver when it is set. Malformed ids fail with the
// parser's text before any request; a room the client does not hold fails with
// `conversation_not_joined`; the whole is bounded by 20 seconds (`read_state_timed_out`).
QCoro::Task<Status> save_conversation_read_state_task(ClientPtr client, std::string room_id,
                                                      std::optional<std::string> thread_root, std::string event_id);
QCoro::Task<Status> save_conversation_read_state(SessionPtr session, std::string room_id,
                                                 std::optional<std::string> thread_root, std::string event_id);

}  // namespace tovren::matrix
