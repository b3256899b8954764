/*
 * Reads what changed in the session for the window's refresh pass and converts the matrix layer's
 * records into the window's types. A listener tells that something came in; the notices are then
 * reduced to event ids by `live_news_event_ids`, and `load_live_news` reads those events against
 * the messages shown. When the ids or the read cannot settle the change, `load_live_page` supplies
 * the newest page instead. Each load passes the session on by copy and moves it into its Outcome
 * last.
 */
#include "ui/session_port/live_news.h"

#include <algorithm>
#include <utility>

#include "matrix/rooms/room_list.h"
#include "matrix/session/row_changes.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/live_events.h"
#include "matrix/timeline/timeline_tasks.h"
#include "mx/client/answer_times.h"

namespace tovren::ui {

// Without a session nothing is registered and the number is 0.
std::uint64_t listen_for_news(const SessionHandle& session, std::function<void()> listener) {
  return session ? session->inboxes.news->listen(std::move(listener)) : 0;
}

void stop_news_listener(const SessionHandle& session, std::uint64_t number) {
  if (session) session->inboxes.news->stop_listening(number);
}

void note_sync_answer_times() { mx::note_sync_answer_times(); }

std::optional<std::chrono::steady_clock::time_point> last_sync_answer_time() { return mx::last_sync_answer_time(); }

namespace {

UnattachedReaction unattached(matrix::ReactionRecord r) {
  return {std::move(r.event_id), std::move(r.target_event_id), std::move(r.sender), std::move(r.key)};
}

}  // namespace

bool is_row_change(const SessionNotice& notice) {
  // A sender or a body rules a row change out at once; otherwise the event ids decide, as the
  // matrix layer marks such items there.
  return !notice.sender && !notice.body && matrix::is_row_change_event_ids(notice.event_ids);
}

QCoro::Task<Outcome<Result<std::optional<SharedRoomList>>>> load_changed_rooms(SessionHandle session, std::vector<std::string> named) {
  auto rooms = co_await matrix::load_changed_rooms(session, std::move(named));
  co_return Outcome<Result<std::optional<SharedRoomList>>>{std::move(session), 0, std::move(rooms)};
}

QCoro::Task<Outcome<Result<LivePageRead>>> load_live_page(SessionHandle session, std::string room_id) {
  auto page = co_await matrix::load_room_messages(session, room_id);
  if (!page) co_return Outcome<Result<LivePageRead>>{std::move(session), 0, std::unexpected(page.error())};
  // `has_older` and the token come from the same optional, so they agree. It is copied, not moved,
  // because both are read from it.
  LivePageRead read{MessagePage{room_id, std::move(page->messages), page->older_history.has_value(), page->undecryptable_count,
                                page->older_history, page->gap_before},
                    {}};
  for (auto& r : page->unmatched_reactions) read.unattached_reactions.push_back(unattached(std::move(r)));
  co_return Outcome<Result<LivePageRead>>{std::move(session), 0, std::move(read)};
}

// The result is either a non-empty list or nothing. Notices whose first ids are $a, $b and $a give
// {$a, $b}: first-seen order, without repeats. A single notice that cannot be read by name gives
// up the whole list, since the remaining ids would leave its change out.
std::optional<std::vector<std::string>> live_news_event_ids(const std::vector<SessionNotice>& notices, const std::string& room_id) {
  std::vector<std::string> ids;
  for (const SessionNotice& n : notices) {
    // This skip must come before the sender check: a row change has no sender and would otherwise
    // force a full page read.
    if (n.room_id != room_id || is_row_change(n)) continue;
    // Only a timeline event's own notice has a sender; it names its own event first.
    if (n.filled_gap || !n.sender || n.event_ids.empty() || n.event_ids.front().empty()) return std::nullopt;
    if (std::find(ids.begin(), ids.end(), n.event_ids.front()) == ids.end()) ids.push_back(n.event_ids.front());
  }
  if (ids.empty()) return std::nullopt;
  return ids;
}

QCoro::Task<Outcome<Result<LiveNews>>> load_live_news(SessionHandle session, std::string room_id, std::vector<std::string> event_ids,
                                                      std::shared_ptr<const std::vector<ChatMessage>> shown) {
  // `room_id` is passed by copy because the result takes it below, while the ids and the shown
  // messages are not needed again.
  auto reading = matrix::load_live_events(session, room_id, std::move(event_ids), std::move(shown));
  auto read = co_await std::move(reading);
  if (!read) co_return Outcome<Result<LiveNews>>{std::move(session), 0, std::unexpected(read.error())};
  LiveNews news;
  news.room_id = std::move(room_id);
  news.could_not_tell = read->unsure;
  // An unsure read leaves the lists empty, so a caller cannot apply half of an answer.
  if (!news.could_not_tell) {
    news.new_messages = std::move(read->added);
    news.replaced = std::move(read->replaced);
    news.thread_replies = std::move(read->thread_replies);
    for (auto& r : read->reactions) news.reactions.push_back(unattached(std::move(r)));
    // Reactions to shown messages and those whose message is not held go to separate lists; only
    // the conversion is shared.
    for (auto& r : read->unmatched_reactions) news.unattached.push_back(unattached(std::move(r)));
    for (auto& [event_id, message_id] : read->removed_reactions) news.removed_reactions.push_back({event_id, message_id});
  }
  co_return Outcome<Result<LiveNews>>{std::move(session), 0, std::move(news)};
}

}  // namespace tovren::ui
