/*
 * Runs a message search on the homeserver and turns the raw hits into timeline messages. Control
 * passes from search_server_messages, which puts the work on the session runtime, through
 * bounded_search, which limits its total time, to search_server_messages_body, which sends the
 * request and converts the answer. Hits that are malformed, redacted or in a room the client does
 * not hold are dropped without an error, so the list can be shorter than the total.
 */
#include "matrix/search/server_search.h"

#include <algorithm>
#include <chrono>

#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/conversion.h"
#include "mx/api/request.h"
#include "mx/base/ids.h"
#include "mx/sync/applier.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
constexpr auto search_limit = 25s;

}  // namespace

QCoro::Task<Result<ServerSearchOutcome>> search_server_messages_body(ClientPtr client, ServerSearchRequest request) {
  json filter = {{"limit", request.limit}};
  if (!request.rooms.empty()) filter["rooms"] = request.rooms;
  json room_events = {{"search_term", request.text}, {"order_by", "recent"}, {"filter", std::move(filter)}};
  mx::http::Request call = mx::api::make("POST", mx::api::client_path({"search"}), json{{"search_categories", {{"room_events", room_events}}}});
  call.timeout = search_limit;
  auto answer = co_await client->call(std::move(call));
  if (!answer) co_return std::unexpected(to_error(answer.error()));
  json& body = answer->body;
  ServerSearchOutcome out;
  json* events = nullptr;
  // An answer without this object path gives an empty outcome with total 0, not an error.
  if (auto cats = body.find("search_categories"); cats != body.end() && cats->is_object())
    if (auto found = cats->find("room_events"); found != cats->end() && found->is_object()) events = &*found;
  if (!events) co_return out;
  if (auto count = events->find("count"); count != events->end() && count->is_number_unsigned()) out.total = count->get<std::uint64_t>();
  std::shared_ptr<SessionCrypto> crypto = client->crypto();
  for (json& result : mx::api::take_objects(*events, "results")) {
    auto event = result.find("result");
    if (event == result.end() || !event->is_object()) continue;
    auto room_id = mx::api::optional_string(*event, "room_id");
    // A hit in a room this session does not hold is not shown: it could not be opened.
    if (!room_id || !mx::is_room_id(*room_id)) continue;
    auto room = co_await client->room(*room_id);
    // A failed lookup drops this hit alone and the search goes on.
    if (!room || !*room) continue;
    // The event is moved out of the result here, so room_id has to be read before this line and
    // the event not used after it.
    mx::TimelineEvent timeline_event = mx::sync::to_timeline_event(*room_id, std::move(*event), crypto ? &crypto->seams() : nullptr);
    StoreConversionSources sources(client->stores(), *room_id, sender_standings_of(*client, *room_id));
    TimelinePage page = chat_message_from_event({timeline_event}, sources, false);
    for (ChatMessage& message : page.messages) {
      if (message.redacted || message.event_id.empty()) continue;
      out.hits.push_back({*room_id, std::move(message), timeline_event.origin_server_ts()});
    }
  }
  // Keeps the total from falling below the hits returned: with no usable count and 3 hits it
  // becomes 3, while a count of 40 stays 40.
  out.total = std::max<std::uint64_t>(out.total, out.hits.size());
  co_return out;
}

namespace {
QCoro::Task<Result<ServerSearchOutcome>> bounded_search(ClientPtr client, ServerSearchRequest request) {
  auto search = [client, request]() { return search_server_messages_body(client, request); };
  // One second longer than the request's own 25, so a silent homeserver normally ends in the
  // request's error; this limit also covers the conversion of the hits.
  auto bounded = co_await within(search_limit + 1s, std::move(search));
  // A failure carried by the bounded result takes precedence; without one the work simply ran out
  // of time.
  if (!bounded) co_return std::unexpected(bounded.failure ? Error(*bounded.failure) : Error(server_search_timed_out));
  co_return std::move(*bounded);
}
}  // namespace

QCoro::Task<Result<ServerSearchOutcome>> search_server_messages(SessionPtr session, ServerSearchRequest request) {
  ClientPtr client = session->client.get();
  auto body = [client, request]() { return bounded_search(client, request); };
  auto task = run_matrix_task(*session->runtime, task_failed::message_search, std::move(body));
  auto result = co_await std::move(task);
  co_return result;
}

}  // namespace tovren::matrix
