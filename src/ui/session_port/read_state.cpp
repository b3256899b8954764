/*
 * Sends one conversation's read receipt, or marks a group of rooms read and passes the results on
 * one by one from a channel. The group's coroutine returns no value; its callback is the sole way
 * results come out, and without a session it is not called.
 */
#include "ui/session_port/read_state.h"

#include <utility>

#include "matrix/timeline/read_receipts.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<Status>> save_conversation_read_state(SessionHandle session, std::string room_id,
                                                          std::optional<std::string> thread_root, std::string event_id) {
  if (!session) co_return Outcome<Status>{{}, 0, fail("no session")};
  Status result = co_await matrix::save_conversation_read_state(session, std::move(room_id), std::move(thread_root),
                                                                std::move(event_id));
  co_return Outcome<Status>{std::move(session), 0, std::move(result)};
}

QCoro::Task<> mark_rooms_read(SessionHandle session, std::vector<RoomSummary> rooms,
                              std::function<void(Outcome<RoomReadResult>)> each) {
  if (!session) co_return;
  auto results = matrix::mark_rooms_read(session, std::move(rooms), false);
  while (true) {
    auto next = co_await results.receive();
    // A receive without a value is the end of the results.
    if (!next.value) co_return;
    // The session is copied, not moved, since later rounds need it again.
    each(Outcome<RoomReadResult>{session, 0, RoomReadResult{std::move(next.value->result), std::move(next.value->room)}});
  }
}

}  // namespace tovren::ui::port
