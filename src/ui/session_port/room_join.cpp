/*
 * Joins a room, then reads the room list, and returns both in one outcome tagged with the caller's
 * generation. The first entry point reads the list only after a successful join and lets a failed
 * read replace the join result. The second reads it either way and leaves the join result alone.
 */
#include "ui/session_port/room_join.h"

#include <utility>

#include "matrix/joins/room_join.h"
#include "matrix/rooms/room_list.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<JoinOutcome>> join_room_by_address(SessionHandle session, std::uint64_t generation, std::string target,
                                                       std::vector<std::string> via) {
  JoinOutcome out;
  if (!session) co_return Outcome<JoinOutcome>{{}, generation, std::move(out)};
  out.joined = co_await matrix::join_room(session, std::move(target), std::move(via));
  if (out.joined) {
    auto rooms = co_await matrix::load_room_list(session);
    if (rooms) out.rooms = std::move(*rooms);
    else out.joined = std::unexpected(std::move(rooms.error()));
  }
  co_return Outcome<JoinOutcome>{std::move(session), generation, std::move(out)};
}

QCoro::Task<Outcome<JoinedRooms>> join_and_read_rooms(SessionHandle session, std::uint64_t generation, std::string target,
                                                      std::vector<std::string> via) {
  JoinedRooms out;
  if (!session) co_return Outcome<JoinedRooms>{{}, generation, std::move(out)};
  out.joined = co_await matrix::join_room(session, std::move(target), std::move(via));
  // An empty optional means the read failed, while an empty vector is a successful read that found
  // no rooms.
  if (auto rooms = co_await matrix::load_room_list(session)) out.rooms = std::move(*rooms);
  co_return Outcome<JoinedRooms>{std::move(session), generation, std::move(out)};
}

}  // namespace tovren::ui::port
