/*
 * Reads the signed-in user's profile and sets its display name through the Matrix layer, returning
 * the session handle beside the result, or an error when there is no session.
 */
#include "ui/session_port/profile.h"

#include <utility>

#include "matrix/session/profile.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<Result<OwnProfile>>> load_own_profile(SessionHandle session) {
  if (!session) co_return Outcome<Result<OwnProfile>>{{}, 0, std::unexpected(Error("no session"))};
  auto read = co_await matrix::load_own_profile(session);
  // Both arms are spelled as the full Result type because the conditional operator needs a common
  // type, which a profile and an unexpected error lack.
  Result<OwnProfile> value = read ? Result<OwnProfile>(OwnProfile{std::move(read->user_id), std::move(read->display_name),
                                                                  std::move(read->avatar_url), read->presence})
                                  : Result<OwnProfile>(std::unexpected(read.error()));
  co_return Outcome<Result<OwnProfile>>{std::move(session), 0, std::move(value)};
}

QCoro::Task<Outcome<Status>> set_display_name(SessionHandle session, std::string name) {
  if (!session) co_return Outcome<Status>{{}, 0, std::unexpected(Error("no session"))};
  Status done = co_await matrix::set_display_name(session, std::move(name));
  co_return Outcome<Status>{std::move(session), 0, std::move(done)};
}

}  // namespace tovren::ui::port
