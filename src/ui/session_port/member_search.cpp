/*
 * Runs the member search behind mention completion and loads a room's whole member list. Both hand
 * back the session and the caller's generation, so an answer that comes late can be told from the
 * current one.
 */
#include "ui/session_port/member_search.h"

#include <qcoro/qcorotimer.h>

#include <utility>

#include "matrix/rooms/member_search.h"
#include "mx/base/ids.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<Result<std::vector<MemberSummary>>>> search_mention_members(
    SessionHandle session, std::string room_id, std::string query, std::uint64_t generation,
    std::shared_ptr<const std::atomic<std::uint64_t>> latest, std::chrono::milliseconds pause) {
  using Found = Result<std::vector<MemberSummary>>;
  if (pause.count() > 0) co_await QCoro::sleepFor(pause);
  // Looked at after the pause, so that fast typing costs no requests: a search with generation 4
  // that wakes to find `latest` at 5 ends here. A null `latest` turns the check off. It is not
  // repeated after the search, so a later answer must be dropped by its generation.
  if (latest && latest->load() != generation)
    co_return Outcome<Found>{std::move(session), generation, fail(mention_search_replaced)};
  if (!session) co_return Outcome<Found>{{}, generation, fail("no session")};
  if (!mx::is_room_id(room_id)) co_return Outcome<Found>{std::move(session), generation, fail("invalid room id")};
  Found found = co_await matrix::search_members(session, std::move(room_id), std::move(query));
  co_return Outcome<Found>{std::move(session), generation, std::move(found)};
}

QCoro::Task<Outcome<RoomMembers>> load_room_members(SessionHandle session, std::string room_id, std::uint64_t generation) {
  // Starts out as the error answer and copies the room id before it is moved below, so the result
  // names its room in either case.
  RoomMembers out{room_id, fail("no session")};
  if (!session) co_return Outcome<RoomMembers>{{}, generation, std::move(out)};
  out.members = co_await matrix::room_member_list(session, std::move(room_id));
  co_return Outcome<RoomMembers>{std::move(session), generation, std::move(out)};
}

}  // namespace tovren::ui::port
