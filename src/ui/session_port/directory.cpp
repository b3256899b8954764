#include "ui/session_port/directory.h"

#include <utility>

#include "matrix/auth/validation.h"
#include "matrix/joins/room_join.h"
#include "matrix/rooms/public_rooms_search.h"
#include "matrix/rooms/room_list.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

bool is_directory_server_name(const std::string& text) { return matrix::is_server_name(text); }

QCoro::Task<Outcome<Result<DirectoryPage>>> search_directory(SessionHandle session, std::uint64_t generation,
                                                             DirectoryRequest request) {
  if (!session) co_return Outcome<Result<DirectoryPage>>{{}, generation, std::unexpected(Error("no session"))};
  Result<DirectoryPage> page = std::unexpected(Error("no session"));
  if (!request.server) {
    page = co_await matrix::load_featured_space(session);
  } else {
    auto prepared = matrix::public_rooms_search_request(*request.server, request.query,
                                                        static_cast<std::uint8_t>(request.filter), request.limit, request.since);
    if (!prepared) page = std::unexpected(std::move(prepared.error()));
    else page = co_await matrix::search_directory(session, std::move(*prepared));
  }
  co_return Outcome<Result<DirectoryPage>>{std::move(session), generation, std::move(page)};
}

QCoro::Task<Outcome<DirectoryJoinOutcome>> join_directory_room(SessionHandle session, std::uint64_t generation,
                                                               std::string target, std::vector<std::string> via) {
  DirectoryJoinOutcome out;
  if (!session) co_return Outcome<DirectoryJoinOutcome>{{}, generation, std::move(out)};
  out.joined = co_await matrix::join_room(session, std::move(target), std::move(via));
  // Read again whatever the join's result, so a room joined meanwhile by other means shows too.
  if (auto rooms = co_await matrix::load_room_list(session)) out.rooms = std::move(*rooms);
  co_return Outcome<DirectoryJoinOutcome>{std::move(session), generation, std::move(out)};
}

}  // namespace tovren::ui::port
