#include "ui/session_port/room_links.h"

#include <utility>

#include "matrix/session/lookups.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<Result<std::string>>> resolve_room_alias(SessionHandle session, std::uint64_t generation, std::string alias) {
  if (!session) co_return Outcome<Result<std::string>>{{}, generation, fail("no session")};
  Result<std::string> room = co_await matrix::resolve_room_alias(session, std::move(alias));
  co_return Outcome<Result<std::string>>{std::move(session), generation, std::move(room)};
}

}  // namespace tovren::ui::port
