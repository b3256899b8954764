/*
 * Loads the events around one message, then further pages of history in either direction. The two
 * public functions take the client from the session and run a time-limited body through
 * run_matrix_task; that body wraps the function doing the requests. The cursors of a loaded
 * context are what the paging function takes next: a start cursor first has to be turned into a
 * token around an anchor event, a token cursor is used directly, and an exhausted one gives an
 * empty page. Every event list is put newest first before it is converted.
 */
#include "matrix/search/message_context.h"

#include <algorithm>
#include <chrono>

#include "matrix/rooms/known_room.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/task_texts.h"
#include "mx/api/messages.h"
#include "mx/base/ids.h"
#include "mx/sync/applier.h"

namespace tovren::matrix {
namespace {

// An event the homeserver sent, decrypted as far as this device's keys allow.
mx::TimelineEvent received(const ClientPtr& client, const std::string& room_id, nlohmann::json event) {
  // The local shared pointer keeps the crypto object alive while the conversion uses the address
  // of its seams. A client without one passes null.
  std::shared_ptr<SessionCrypto> crypto = client->crypto();
  return mx::sync::to_timeline_event(room_id, std::move(event), crypto ? &crypto->seams() : nullptr);
}

TimelinePage converted(const ClientPtr& client, const std::string& room_id, const std::vector<mx::TimelineEvent>& newest_first,
                       bool reached_start) {
  StoreConversionSources sources(client->stores(), room_id, sender_standings_of(*client, room_id));
  return chat_message_from_event(newest_first, sources, reached_start);
}

// Folds an empty token into no token, so callers have a single case to test.
std::optional<std::string> present(std::optional<std::string> token) {
  if (token && token->empty()) return std::nullopt;
  return token;
}

}  // namespace

QCoro::Task<Result<ContextPage>> load_message_context(ClientPtr client, std::string room_id, std::string event_id) {
  auto room = co_await find_known_room(*client, room_id, context_room_missing);
  if (!room) co_return std::unexpected(room.error());
  auto cached = co_await client->cached_events(room_id);  // oldest first
  if (!cached) co_return std::unexpected(to_error(cached.error()));
  auto found = std::find_if(cached->begin(), cached->end(), [&](const mx::TimelineEvent& e) { return e.event_id() == event_id; });
  if (found != cached->end()) {
    // Held on this device: its neighbours from the cache, and no request.
    const auto p = found - cached->begin();
    // The window is cut at both ends of the cache. If the span were 2, position 1 of 10 events
    // would give first = max(-1, 0) = 0 and last = min(3, 9) + 1 = 4, the events 0 to 3. A found
    // event means the cache is not empty, so size() - 1 cannot wrap.
    const auto first = cached->begin() + std::max<std::ptrdiff_t>(p - cached_context_span, 0);
    const auto last = cached->begin() + std::min<std::ptrdiff_t>(p + cached_context_span, cached->size() - 1) + 1;
    // The cache is oldest first, so the range is walked backwards from `last`, which is one past
    // the end, down to `first`.
    std::vector<mx::TimelineEvent> events(std::make_reverse_iterator(last), std::make_reverse_iterator(first));
    // No request was made, so there is no server token for either side. Start cursors make the
    // paging function ask for one around its anchor.
    co_return ContextPage{converted(client, room_id, events, false), HistoryCursor::start(), HistoryCursor::start()};
  }
  auto answer = co_await client->call(mx::api::context_request(room_id, event_id, server_context_limit));
  if (!answer) co_return std::unexpected(to_error(answer.error()));
  mx::api::EventContext context = mx::api::parse_context(std::move(answer->body));
  // A missing or empty token means the server has nothing further on that side, so the cursor is
  // exhausted and paging there sends no request.
  HistoryCursor older = context.start && !context.start->empty() ? HistoryCursor::at(*context.start) : HistoryCursor::exhausted();
  HistoryCursor newer = context.end && !context.end->empty() ? HistoryCursor::at(*context.end) : HistoryCursor::exhausted();
  if (!context.event) co_return fail(context_event_missing);
  std::vector<mx::TimelineEvent> events;  // newest first
  // The server lists later events oldest first and earlier ones newest first, so only the later
  // ones are reversed: after [6, 7], event 5 and before [4, 3] become 7, 6, 5, 4, 3.
  for (auto it = context.events_after.rbegin(); it != context.events_after.rend(); ++it)
    events.push_back(received(client, room_id, std::move(*it)));
  events.push_back(received(client, room_id, std::move(*context.event)));
  for (auto& e : context.events_before) events.push_back(received(client, room_id, std::move(e)));
  co_return ContextPage{converted(client, room_id, events, false), std::move(older), std::move(newer)};
}

QCoro::Task<Result<HistoryPage>> page_server_history_body(ClientPtr client, std::string room_id, std::string anchor,
                                                          HistoryCursor cursor, bool newer) {
  // An exhausted cursor is answered before the ids are checked or the room is looked up.
  if (cursor.kind == HistoryCursor::Kind::Exhausted) co_return HistoryPage{};
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  auto room = co_await find_known_room(*client, room_id, context_room_missing);
  if (!room) co_return std::unexpected(room.error());
  std::string from = cursor.token;
  // Only a start cursor uses the anchor, so the anchor's id is checked only here. The context
  // request has a limit of 0 because just its tokens are wanted: `end` leads to newer events,
  // `start` to older ones.
  if (cursor.kind == HistoryCursor::Kind::Start) {
    if (auto parsed = mx::parse_event_id(anchor); !parsed) co_return std::unexpected(to_error(parsed.error()));
    auto answer = co_await client->call(mx::api::context_request(room_id, anchor, 0));
    if (!answer) co_return std::unexpected(to_error(answer.error()));
    mx::api::EventContext context = mx::api::parse_context(std::move(answer->body));
    std::optional<std::string> token = present(newer ? std::move(context.end) : std::move(context.start));
    if (!token) co_return HistoryPage{};
    from = std::move(*token);
  }
  auto answer = co_await client->call(mx::api::messages_request(room_id, from, newer ? "f" : "b", server_history_page));
  if (!answer) co_return std::unexpected(to_error(answer.error()));
  mx::api::MessagesPage page = mx::api::parse_messages(std::move(answer->body));
  std::optional<std::string> end = present(std::move(page.end));
  // A page that ends at the token it was asked from would be fetched again and again by a caller
  // following the tokens, so it is an error.
  if (end && *end == from) co_return fail(history_not_advanced);
  std::vector<mx::TimelineEvent> events;  // newest first in both directions
  // Forward pages arrive oldest first and are reversed; backward pages are already newest first.
  if (newer)
    for (auto it = page.chunk.rbegin(); it != page.chunk.rend(); ++it) events.push_back(received(client, room_id, std::move(*it)));
  else
    for (auto& e : page.chunk) events.push_back(received(client, room_id, std::move(e)));
  co_return HistoryPage{converted(client, room_id, events, !end.has_value()), std::move(end)};
}

namespace {

QCoro::Task<Result<ContextPage>> bounded_context(ClientPtr client, std::string room_id, std::string event_id,
                                                 std::chrono::milliseconds limit) {
  // The lambda is a plain function that copies its captures into the coroutine's by-value
  // parameters, so the running load does not depend on the lambda's lifetime.
  auto load = [client, room_id, event_id]() { return load_message_context(client, room_id, event_id); };
  auto bounded = co_await within(limit, std::move(load));
  // An empty result with a failure means the load itself broke; without one, the time ran out. An
  // ordinary error of the load is inside the value and passes through below unchanged.
  if (!bounded) co_return std::unexpected(bounded.failure ? Error(*bounded.failure) : Error(context_timed_out));
  co_return std::move(*bounded);
}

QCoro::Task<Result<HistoryPage>> bounded_history(ClientPtr client, std::string room_id, std::string anchor, HistoryCursor cursor,
                                                 bool newer, std::chrono::milliseconds limit) {
  auto load = [client, room_id, anchor, cursor, newer]() { return page_server_history_body(client, room_id, anchor, cursor, newer); };
  auto bounded = co_await within(limit, std::move(load));
  if (!bounded) co_return std::unexpected(bounded.failure ? Error(*bounded.failure) : Error(history_timed_out));
  co_return std::move(*bounded);
}

}  // namespace

QCoro::Task<Result<ContextPage>> open_message_context(SessionPtr session, std::string room_id, std::string event_id) {
  // Malformed ids are refused before the client is taken or a task is started.
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  if (auto parsed = mx::parse_event_id(event_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  ClientPtr client = session->client.get();
  // The time limit is read now and carried in the capture, not looked up when the body runs.
  auto body = [client, room_id, event_id, limit = matrix_timeouts().message_context]() {
    return bounded_context(client, room_id, event_id, limit);
  };
  auto task = run_matrix_task(*session->runtime, task_failed::message_context, std::move(body));
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<Result<HistoryPage>> page_server_history(SessionPtr session, std::string room_id, std::string anchor,
                                                     HistoryCursor cursor, bool newer) {
  ClientPtr client = session->client.get();
  // The ids are not checked here; page_server_history_body does that, after it has dealt with an
  // exhausted cursor.
  auto body = [client, room_id, anchor, cursor, newer, limit = matrix_timeouts().server_history]() {
    return bounded_history(client, room_id, anchor, cursor, newer, limit);
  };
  auto task = run_matrix_task(*session->runtime, task_failed::message_history, std::move(body));
  auto result = co_await std::move(task);
  co_return result;
}

}  // namespace tovren::matrix
