/*
 * Loads pages of a room's timeline and marks rooms read. load_timeline_page does the page work
 * under the room's lock, either one step further back or the newest stretch from the cache, which
 * is filled from the homeserver first when it is empty and that is allowed. The `_task` functions
 * put a time limit around the work, and the session forms run those through run_matrix_task.
 * known_room is the shared entry check, also used by other tasks of the timeline.
 */
#include "matrix/timeline/timeline_tasks.h"

#include <algorithm>
#include <chrono>

#include "base/logging.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/rooms/member_search.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/newest_stretch.h"

namespace tovren::matrix {
namespace {

using namespace std::chrono_literals;

// Used twice: for loading a page and for completing the member list, each with its own 30 seconds.
constexpr auto timeline_limit = 30s;
constexpr auto read_status_limit = 30s;
constexpr auto cached_history_limit = 20s;

// The open room's member panel reads the stored members: make them the whole list once (and again
// after a limited sync), beside the page rather than before it, so that a long list does not hold
// the room's first messages. The panel learns of it through the session's notices.
QCoro::Task<> complete_members_beside(ClientPtr client, std::string room_id) {
  auto members = [client, room_id]() { return complete_member_list(*client, room_id); };
  auto completed = co_await within(timeline_limit, std::move(members));
  // Nobody awaits this coroutine, so a failure or time-out is only logged and the page already
  // shown is unaffected.
  if (!completed || !*completed) {
    log_target("tovren::matrix")->warn("could not load the member list of {}: {}", room_id,
                                       completed ? completed->error().full_text() : std::string("timed out"));
  }
}

}  // namespace

// Returns the room only if the client holds it. The id is parsed first, so a malformed one fails
// without a lookup; a failed lookup and a room that is not joined give different errors.
QCoro::Task<Result<mx::Room>> known_room(mx::Client& client, const std::string& room_id) {
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  auto room = co_await client.room(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  if (!*room) co_return fail("room is not joined");
  co_return std::move(**room);
}

// Only whether `older_anchor` is set matters here: it selects the step backwards, and its text is
// not used to find the position. `cached_only` has no effect on that branch; for the newest page
// it rules out filling an empty cache from the homeserver.
QCoro::Task<Result<TimelinePage>> load_timeline_page(ClientPtr client, std::shared_ptr<TimelineLocks> locks,
                                                     std::string room_id, std::optional<std::string> older_anchor,
                                                     bool cached_only) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  // Without shared locks a fresh mutex is used, so the code below stays the same but nothing is
  // serialised with other loads.
  auto lock = locks ? locks->for_room(room_id) : std::make_shared<AsyncMutex>();
  // Held across every wait below until the function returns. read_newest_stretch needs this, as it
  // allows one read of a room at a time.
  auto guard = co_await lock->lock();

  StoreConversionSources sources(client->stores(), room_id, sender_standings_of(*client, room_id));
  if (older_anchor) {
    auto step = co_await client->paginate_backwards(room_id, back_pagination_batch);
    if (!step) co_return std::unexpected(to_error("could not load older messages", step.error()));
    // Local SQLite reads only; a page is small enough to convert on the client's thread.
    co_return chat_message_from_event(step->added, sources, step->reached_start);
  }
  auto state = co_await client->pagination_state(room_id);
  // If the pagination state cannot be read, the start counts as not reached, and the load goes on.
  bool reached_start = state && state->reached_start;
  if (!cached_only && !reached_start) {
    // One event is enough to tell whether the cache is empty. A room with cached events, or one
    // whose start was reached, is shown from the cache without a request for history.
    auto newest = co_await client->latest_events(room_id, 1);
    if (!newest) co_return std::unexpected(to_error("could not read the cached room timeline", newest.error()));
    if (newest->empty()) {
      auto filled = co_await client->paginate_backwards_until(room_id, back_pagination_batch);
      if (!filled) co_return std::unexpected(to_error("could not load the room timeline", filled.error()));
      // The fill may have reached the room's first event, so its answer replaces the state read
      // before it.
      reached_start = filled->reached_start;
    }
  }
  bool gap_before = false;
  // A failed lookup of the gaps leaves `gap_before` false and does not fail the page.
  if (auto gaps = co_await client->rooms_with_gaps(); gaps && std::find(gaps->begin(), gaps->end(), room_id) != gaps->end())
    gap_before = true;
  // The events the store wrote since the room's last read, converted on the client's thread (local
  // SQLite reads only), taken into what that read kept.
  auto page = read_newest_stretch(*client->stores()->event_cache, room_id, sources, reached_start);
  if (!page) co_return std::unexpected(page.error());
  // Set here because read_newest_stretch is not told about gaps.
  page->gap_before = gap_before;
  co_return std::move(*page);
}

// The limit also covers the wait for the room's lock, which is taken inside the load. The lambda
// copies its values because `room_id` and `older_anchor` are needed again afterwards.
QCoro::Task<Result<TimelinePage>> load_room_messages_task(ClientPtr client, std::shared_ptr<TimelineLocks> locks,
                                                          std::string room_id, std::optional<std::string> older_anchor) {
  auto load = [client, locks, room_id, older_anchor]() { return load_timeline_page(client, locks, room_id, older_anchor, false); };
  auto bounded = within(timeline_limit, std::move(load));
  auto page = co_await std::move(bounded);
  if (!page) co_return fail("timed out waiting for the Matrix timeline task");
  // Only a newest page that loaded starts this, not a step to older messages. The task is not
  // awaited, so the page is returned without waiting for the members.
  if (!older_anchor && *page) complete_members_beside(client, room_id);
  co_return std::move(*page);
}

QCoro::Task<Result<TimelinePage>> load_room_messages(SessionPtr session, std::string room_id,
                                                     std::optional<std::string> older_anchor) {
  auto client = session->client.get();
  auto locks = session->timeline_locks;
  auto body = [client, locks, room_id, older_anchor]() { return load_room_messages_task(client, locks, room_id, older_anchor); };
  auto task = run_matrix_task(*session->runtime, task_failed::message, std::move(body));
  co_return co_await std::move(task);
}

// Shares the loader and the room's lock with load_room_messages_task, so it may wait for a running
// load within its 20 seconds. It does not start the member list.
QCoro::Task<Result<TimelinePage>> read_cached_history_task(ClientPtr client, std::shared_ptr<TimelineLocks> locks,
                                                           std::string room_id) {
  auto load = [client, locks, room_id]() { return load_timeline_page(client, locks, room_id, std::nullopt, true); };
  auto bounded = within(cached_history_limit, std::move(load));
  auto page = co_await std::move(bounded);
  if (!page) co_return fail("Reading cached history timed out");
  co_return std::move(*page);
}

QCoro::Task<Result<TimelinePage>> read_cached_history(SessionPtr session, std::string room_id) {
  auto client = session->client.get();
  auto locks = session->timeline_locks;
  auto body = [client, locks, room_id]() { return read_cached_history_task(client, locks, room_id); };
  auto task = run_matrix_task(*session->runtime, task_failed::search_history, std::move(body));
  co_return co_await std::move(task);
}

// With `unread` set, no receipt is sent and only the flag is written. Otherwise the receipt's
// event is sought in three steps, each used only if the one before gave nothing: the id passed in,
// the cached events, the homeserver.
QCoro::Task<Status> mark_read_request(std::string room_id, std::optional<std::string> event_id, bool unread, ClientPtr client) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  if (!unread) {
    std::optional<std::string> target;
    if (event_id) {
      auto parsed = mx::parse_event_id(*event_id);
      // A malformed id ends the request; it does not fall back to the cache.
      if (!parsed) co_return std::unexpected(to_error(parsed.error()));
      target = *parsed;
    }
    if (!target) {
      // Goes from the back and takes the first event that has an id. A cache that cannot be read
      // is no failure here, as the homeserver is asked next.
      if (auto cached = co_await client->cached_events(room_id)) {
        for (auto it = cached->rbegin(); it != cached->rend(); ++it) {
          if (auto id = it->event_id(); !id.empty()) {
            target = id;
            break;
          }
        }
      }
    }
    if (!target) {
      mx::http::Request listing;
      listing.path = mx::http::path({"_matrix", "client", "v3", "rooms", room_id, "messages"});
      // Going backwards with no starting token begins at the room's latest event, so a limit of 1
      // yields just that one.
      listing.query = {{"dir", "b"}, {"limit", "1"}};
      auto answer = co_await client->call(listing);
      if (!answer) co_return std::unexpected(to_error(answer.error()));
      if (const auto* chunk = mx::json_array(answer->body, "chunk"); chunk && !chunk->empty()) {
        if (auto id = mx::json_string(chunk->front(), "event_id"); !id.empty()) target = id;
      }
    }
    // A room where no event was found gets no receipt, yet its flag is still cleared below.
    if (target) {
      auto sent = co_await client->send_receipt(room_id, *target, "m.read");
      if (!sent) co_return std::unexpected(to_error(sent.error()));
    }
  }
  if (client->user_id().empty()) co_return fail("not signed in");
  // Written last, so a receipt that fails leaves the flag as it was.
  auto marked = co_await client->set_marked_unread(room_id, unread);
  if (!marked) co_return std::unexpected(to_error(marked.error()));
  co_return Status{};
}

QCoro::Task<Status> mark_read_task(std::string room_id, std::optional<std::string> event_id, bool unread, ClientPtr client) {
  auto request = [room_id, event_id, unread, client]() { return mark_read_request(room_id, event_id, unread, client); };
  auto bounded = within(read_status_limit, std::move(request));
  auto done = co_await std::move(bounded);
  // An empty result means the time ran out; an error of the request itself is passed on by the
  // return below.
  if (!done) co_return fail("read status timed out; try again");
  co_return *done;
}

QCoro::Task<Status> mark_read(SessionPtr session, std::string room_id, std::optional<std::string> event_id, bool unread) {
  auto client = session->client.get();
  auto body = [room_id, event_id, unread, client]() { return mark_read_task(room_id, event_id, unread, client); };
  auto task = run_matrix_task(*session->runtime, task_failed::read_receipt, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
