/*
 * Answers a discover request with either the featured space or one page of a server's public
 * rooms. The caller's generation is returned on each path, failures included, so an answer can be
 * matched to the request it belongs to.
 */
#include "ui/session_port/directory.h"

#include <utility>

#include "matrix/auth/validation.h"
#include "matrix/rooms/public_rooms_search.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

bool is_directory_server_name(const std::string& text) { return matrix::is_server_name(text); }

QCoro::Task<Outcome<Result<DirectoryPage>>> search_directory(SessionHandle session, std::uint64_t generation,
                                                             DirectoryRequest request) {
  if (!session) co_return Outcome<Result<DirectoryPage>>{{}, generation, std::unexpected(Error("no session"))};
  Result<DirectoryPage> page = std::unexpected(Error("no session"));
  // Without a server the query, filter, limit and `since` are all ignored.
  if (!request.server) {
    page = co_await matrix::load_featured_space(session);
  } else {
    // The filter crosses as its plain number, so the values of DirectoryFilter must stay in step
    // with what this call expects.
    auto prepared = matrix::public_rooms_search_request(*request.server, request.query,
                                                        static_cast<std::uint8_t>(request.filter), request.limit, request.since);
    if (!prepared) page = std::unexpected(std::move(prepared.error()));
    else page = co_await matrix::search_directory(session, std::move(*prepared));
  }
  co_return Outcome<Result<DirectoryPage>>{std::move(session), generation, std::move(page)};
}

}  // namespace tovren::ui::port
