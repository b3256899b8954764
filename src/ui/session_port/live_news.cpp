#include "ui/session_port/live_news.h"

#include <utility>

#include "matrix/rooms/room_list.h"
#include "matrix/session/row_changes.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/timeline_tasks.h"
#include "mx/client/answer_times.h"

namespace tovren::ui {

std::uint64_t listen_for_news(const SessionHandle& session, std::function<void()> listener) {
  return session ? session->inboxes.news->listen(std::move(listener)) : 0;
}

void stop_news_listener(const SessionHandle& session, std::uint64_t number) {
  if (session) session->inboxes.news->stop_listening(number);
}

void note_sync_answer_times() { mx::note_sync_answer_times(); }

std::optional<std::chrono::steady_clock::time_point> last_sync_answer_time() { return mx::last_sync_answer_time(); }

bool is_row_change(const SessionNotice& notice) {
  return !notice.sender && !notice.body && matrix::is_row_change_event_ids(notice.event_ids);
}

QCoro::Task<Outcome<Result<std::optional<SharedRoomList>>>> load_changed_rooms(SessionHandle session, std::vector<std::string> named) {
  auto rooms = co_await matrix::load_changed_rooms(session, std::move(named));
  co_return Outcome<Result<std::optional<SharedRoomList>>>{std::move(session), 0, std::move(rooms)};
}

QCoro::Task<Outcome<Result<LivePageRead>>> load_live_page(SessionHandle session, std::string room_id) {
  auto page = co_await matrix::load_room_messages(session, room_id);
  if (!page) co_return Outcome<Result<LivePageRead>>{std::move(session), 0, std::unexpected(page.error())};
  LivePageRead read{MessagePage{room_id, std::move(page->messages), page->older_history.has_value(), page->undecryptable_count,
                                page->older_history},
                    {}};
  for (auto& r : page->unmatched_reactions)
    read.unattached_reactions.push_back({std::move(r.event_id), std::move(r.target_event_id), std::move(r.sender), std::move(r.key)});
  co_return Outcome<Result<LivePageRead>>{std::move(session), 0, std::move(read)};
}

}  // namespace tovren::ui
