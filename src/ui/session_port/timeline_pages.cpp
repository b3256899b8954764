/*
 * Fetches messages of a room as a page of its history, as what the device already holds, or as
 * fresh copies of named events, and brings all three into a RoomPage through room_page. An empty
 * session gives "not signed in" before any matrix call. The outcomes carry generation 0, as these
 * requests take none from their caller.
 */
#include "ui/session_port/timeline_pages.h"

#include "matrix/search/search_history.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/converted_events.h"
#include "matrix/timeline/timeline_tasks.h"

namespace tovren::ui {

namespace {

// Takes the page by value so that its contents can be moved out; the callers hand theirs over
// after checking for an error. A missing older_history stays missing, which marks the start of the
// history.
RoomPage room_page(matrix::TimelinePage page) {
  RoomPage out;
  out.messages = std::move(page.messages);
  for (auto& r : page.unmatched_reactions)
    out.unattached_reactions.push_back({std::move(r.event_id), std::move(r.target_event_id), std::move(r.sender), std::move(r.key)});
  out.older_token = std::move(page.older_history);
  out.event_count = page.undecryptable_count;
  return out;
}

}  // namespace

// No session is needed, as the conversions are dropped by room id alone.
void forget_left_room_timelines(const std::unordered_set<std::string>& room_ids) { matrix::forget_converted_events_of(room_ids); }

QCoro::Task<Outcome<Result<RoomPage>>> load_room_page(SessionHandle session, std::string room_id,
                                                      std::optional<std::string> older_token) {
  if (!session) co_return Outcome<Result<RoomPage>>{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  // Both arguments stay in this coroutine's frame until the await ends, so they outlive the matrix
  // call.
  auto page = co_await matrix::load_room_messages(session, room_id, older_token);
  if (!page) co_return Outcome<Result<RoomPage>>{std::move(session), 0, std::unexpected(page.error())};
  co_return Outcome<Result<RoomPage>>{std::move(session), 0, room_page(std::move(*page))};
}

QCoro::Task<Outcome<Result<RoomPage>>> read_cached_history(SessionHandle session, std::string room_id) {
  if (!session) co_return Outcome<Result<RoomPage>>{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  auto page = co_await matrix::read_cached_history(session, room_id);
  if (!page) co_return Outcome<Result<RoomPage>>{std::move(session), 0, std::unexpected(page.error())};
  co_return Outcome<Result<RoomPage>>{std::move(session), 0, room_page(std::move(*page))};
}

QCoro::Task<Outcome<Result<RoomPage>>> update_search_history(SessionHandle session, std::string room_id,
                                                             std::vector<std::string> event_ids) {
  if (!session) co_return Outcome<Result<RoomPage>>{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  auto page = co_await matrix::update_search_history(session, std::move(room_id), std::move(event_ids));
  if (!page) co_return Outcome<Result<RoomPage>>{std::move(session), 0, std::unexpected(page.error())};
  co_return Outcome<Result<RoomPage>>{std::move(session), 0, room_page(std::move(*page))};
}

}  // namespace tovren::ui
