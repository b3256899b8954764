/*
 * Loads a stretch of a room's past from the homeserver and turns it into a timeline page. Both
 * public loaders funnel into one chain: bounded_window runs the work as a Matrix task,
 * bounded_read puts a time limit on it, and read_window checks the room and picks the request. The
 * answer becomes a Stretch, newest event first with a token for each end, which converted turns
 * into rows. A caller passes one of those tokens back to load_window_page to go on in that
 * direction.
 */
#include "matrix/timeline/history_window.h"

#include <chrono>

#include "mx/api/messages.h"
#include "mx/base/ids.h"
#include "mx/sync/applier.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"

namespace tovren::matrix {
namespace {

using namespace std::chrono_literals;
// Covers the room check, the request and the conversion together, since bounded_read wraps the
// whole of read_window.
constexpr auto window_limit = 30s;

// The events of a stretch newest first, decrypted as far as this device's keys allow.
struct Stretch {
  std::vector<mx::TimelineEvent> events;
  // Empty means nothing older is left; converted then tells the conversion that the page begins at
  // the room's start.
  std::optional<std::string> older;
  std::optional<std::string> newer;
};

// The local shared pointer keeps the crypto object alive while the conversion uses its seams;
// without one, a null pointer is passed.
mx::TimelineEvent received(const ClientPtr& client, const std::string& room_id, nlohmann::json event) {
  std::shared_ptr<SessionCrypto> crypto = client->crypto();
  return mx::sync::to_timeline_event(room_id, std::move(event), crypto ? &crypto->seams() : nullptr);
}

TimelinePage converted(const ClientPtr& client, const std::string& room_id, Stretch stretch) {
  StoreConversionSources sources(client->stores(), room_id, sender_standings_of(*client, room_id));
  // Must run before the next line, which moves the older token away.
  TimelinePage page = chat_message_from_event(stretch.events, sources, !stretch.older.has_value());
  page.older_history = std::move(stretch.older);
  // The pair is set even when its second token is empty, so a reached live end still carries the
  // older token.
  page.newer_history = std::make_pair(page.older_history, std::move(stretch.newer));
  return page;
}

// The event with the events on each side of it.
QCoro::Task<Result<Stretch>> event_stretch(ClientPtr client, std::string room_id, std::string event_id) {
  auto answer = co_await client->call(mx::api::context_request(room_id, event_id, history_window_context));
  if (!answer) co_return std::unexpected(to_error("could not load the message", answer.error()));
  mx::api::EventContext context = mx::api::parse_context(std::move(answer->body));
  if (!context.event) co_return fail("could not load the message: the homeserver sent no event");
  Stretch out;
  // The server lists later events oldest first and earlier ones newest first, so only the later
  // ones are reversed: after [e4, e5], event e3 and before [e2, e1] give e5, e4, e3, e2, e1.
  for (auto it = context.events_after.rbegin(); it != context.events_after.rend(); ++it)
    out.events.push_back(received(client, room_id, std::move(*it)));
  out.events.push_back(received(client, room_id, std::move(*context.event)));
  for (auto& e : context.events_before) out.events.push_back(received(client, room_id, std::move(e)));
  // Nothing before the event: it is the room's first.
  if (!context.events_before.empty()) out.older = std::move(context.start);
  // Kept even when no later events came; a following empty page then ends that direction.
  out.newer = std::move(context.end);
  co_return out;
}

// A page from the token towards older or newer events; an empty one ends that direction.
QCoro::Task<Result<Stretch>> paged_stretch(ClientPtr client, std::string room_id, std::string token, bool newer) {
  auto answer = co_await client->call(mx::api::messages_request(room_id, token, newer ? "f" : "b", history_window_page));
  if (!answer) co_return std::unexpected(to_error(newer ? "could not load newer messages" : "could not load older messages", answer.error()));
  mx::api::MessagesPage page = mx::api::parse_messages(std::move(answer->body));
  Stretch out;
  if (newer) {
    // A forward page arrives oldest first, so it is reversed; a backward page already has the
    // stretch's order.
    for (auto it = page.chunk.rbegin(); it != page.chunk.rend(); ++it) out.events.push_back(received(client, room_id, std::move(*it)));
  } else {
    for (auto& e : page.chunk) out.events.push_back(received(client, room_id, std::move(e)));
  }
  // A page with events but no end token ends the direction too. The token just used becomes the
  // opposite end, so the caller can turn back.
  std::optional<std::string> next = page.chunk.empty() ? std::nullopt : std::move(page.end);
  (newer ? out.newer : out.older) = std::move(next);
  (newer ? out.older : out.newer) = token;
  co_return out;
}

QCoro::Task<Result<TimelinePage>> read_window(ClientPtr client, std::string room_id, std::string anchor, bool context,
                                              bool newer) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  // Only an event id has a form to check here; a paging token goes to the server as it is.
  if (context)
    if (auto parsed = mx::parse_event_id(anchor); !parsed) co_return std::unexpected(to_error(parsed.error()));
  // A placeholder error that both branches below overwrite.
  Result<Stretch> stretch = std::unexpected(Error{});
  if (context) stretch = co_await event_stretch(client, room_id, anchor);
  else stretch = co_await paged_stretch(client, room_id, anchor, newer);
  if (!stretch) co_return std::unexpected(stretch.error());
  co_return converted(client, room_id, std::move(*stretch));
}

QCoro::Task<Result<TimelinePage>> bounded_read(ClientPtr client, std::string room_id, std::string anchor, bool context,
                                               bool newer) {
  auto read = [client, room_id, anchor, context, newer]() { return read_window(client, room_id, anchor, context, newer); };
  auto bounded = within(window_limit, std::move(read));
  auto page = co_await std::move(bounded);
  // The outer result tells only whether time ran out; a load error sits in the inner one and is
  // returned unchanged.
  if (!page) co_return fail("timed out waiting for the Matrix timeline task");
  co_return std::move(*page);
}

QCoro::Task<Result<TimelinePage>> bounded_window(SessionPtr session, std::string room_id, std::string anchor, bool context,
                                                 bool newer) {
  // The session must not be null. This coroutine holds its own copy of the pointer until the task
  // has finished.
  auto client = session->client.get();
  auto body = [client, room_id, anchor, context, newer]() { return bounded_read(client, room_id, anchor, context, newer); };
  auto task = run_matrix_task(*session->runtime, task_failed::message, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace

QCoro::Task<Result<TimelinePage>> load_event_window(SessionPtr session, std::string room_id, std::string event_id) {
  // The last flag, the paging direction, is not used when reading around an event.
  co_return co_await bounded_window(std::move(session), std::move(room_id), std::move(event_id), true, false);
}

QCoro::Task<Result<TimelinePage>> load_window_page(SessionPtr session, std::string room_id, std::string token, bool newer) {
  co_return co_await bounded_window(std::move(session), std::move(room_id), std::move(token), false, newer);
}

}  // namespace tovren::matrix
