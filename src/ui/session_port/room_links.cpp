/*
 * Answers two lookups for Matrix links, an alias to its room id and a user id to a member summary,
 * and hands the session back with each answer.
 */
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

QCoro::Task<Outcome<LinkedProfile>> load_user_profile(SessionHandle session, std::string user_id) {
  // The id is copied because the parameter is moved into the lookup below; the outcome names the
  // person asked for even when the lookup fails.
  LinkedProfile out{user_id, fail("no session")};
  if (!session) co_return Outcome<LinkedProfile>{{}, 0, std::move(out)};
  auto profile = co_await matrix::load_user_profile(session, std::move(user_id));
  if (profile) {
    MemberSummary m;
    m.user_id = profile->user_id;
    m.name = profile->display_name;
    m.avatar_url = profile->avatar_url;
    // The level, membership and presence are fixed values, not read from any room.
    m.power_level = 0;
    m.membership = MemberMembership::Joined;
    m.presence = MemberPresence::Unknown;
    out.member = std::move(m);
  } else {
    out.member = std::unexpected(profile.error());
  }
  co_return Outcome<LinkedProfile>{std::move(session), 0, std::move(out)};
}

}  // namespace tovren::ui::port
