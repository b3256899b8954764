/*
 * Sends two kinds of room event, a call announcement and a call decline, each pointing at an
 * earlier event through a reference relation. Control passes through the same layers for both: the
 * session-level function starts the work on the session's runtime, the task below it applies the
 * time limit, and the innermost coroutine builds the content and hands it to a shared sender.
 * Errors travel back up as a Status, except in the last function, which logs a failed decline and
 * goes on.
 */
#include "matrix/session/call_notices.h"

#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"
#include "base/logging.h"
#include "matrix/session/task_texts.h"
#include "base/short_texts.h"

namespace tovren::matrix {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

ordered_json reference_to(const std::string& event_id) {
  ordered_json relation = ordered_json::object();
  relation["rel_type"] = "m.reference";
  relation["event_id"] = event_id;
  return relation;
}

// Parses the room id and finds the room; the room event is sent as given.
QCoro::Task<Status> send_room_notice(ClientPtr client, std::string room_id, std::string type, json content) {
  auto parsed = mx::parse_room_id(room_id);
  if (!parsed) co_return std::unexpected(to_error(parsed.error()));
  auto room = co_await client->room(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  // Two different failures: the test before this one catches a lookup that failed, this one a
  // lookup that succeeded but found no room.
  if (!*room) co_return fail("room is not joined");
  // The transaction id is new for each call, so calling again sends a second event instead of
  // repeating the first.
  auto sent = co_await client->send_event(room_id, type, std::move(content), new_transaction_id());
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return Status{};
}

}  // namespace

std::uint64_t wall_clock_ms() {
  const auto now = current_time_millis();
  // A negative time must not reach the cast: -1 would become 18446744073709551615.
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

// The room mention addresses everyone in the room whether or not the call rings. The intent key is
// written for video alone, so a call without video is recognised by its absence: ring false with
// video true gives "notification" plus the intent "video".
ordered_json call_notification_content(const std::string& membership_event_id, bool ring, bool video,
                                       std::uint64_t sender_ts) {
  ordered_json content = ordered_json::object();
  content["m.mentions"] = ordered_json{{"room", true}};
  content["notification_type"] = ring ? "ring" : "notification";
  content["sender_ts"] = sender_ts;
  content["lifetime"] = 30000;
  content["m.relates_to"] = reference_to(membership_event_id);
  if (video) content["m.call.intent"] = "video";
  return content;
}

ordered_json call_decline_content(const std::string& notification_event_id) {
  ordered_json content = ordered_json::object();
  content["m.relates_to"] = reference_to(notification_event_id);
  return content;
}

// The timestamp is taken while the content is built, before the room lookup and the send, so time
// spent on those counts as part of the notice's age.
QCoro::Task<Status> send_call_notification(ClientPtr client, std::string room_id, std::string membership_event_id, bool ring,
                                           bool video) {
  // The library's JSON keeps its keys sorted; the members are the same.
  json content = json::parse(call_notification_content(membership_event_id, ring, video, wall_clock_ms()).dump());
  co_return co_await send_room_notice(std::move(client), std::move(room_id), call_notification_type, std::move(content));
}

QCoro::Task<Status> send_call_decline(ClientPtr client, std::string room_id, std::string notification_event_id) {
  // Going through text turns the key-ordered JSON type into the one the sender takes.
  json content = json::parse(call_decline_content(notification_event_id).dump());
  co_return co_await send_room_notice(std::move(client), std::move(room_id), call_decline_type, std::move(content));
}

QCoro::Task<Status> announce_call_task(ClientPtr client, std::string room_id, std::string membership_event_id, bool ring,
                                       bool video) {
  auto send = [client, room_id, membership_event_id, ring, video]() {
    return send_call_notification(client, room_id, membership_event_id, ring, video);
  };
  auto outcome = co_await within(matrix_timeouts().call_notice, std::move(send));
  // The outer result is empty only when the limit passed; a send that failed in time arrives as
  // the inner Status with its own error. A time-out does not prove that the server never received
  // the event.
  if (!outcome) co_return fail("timed out announcing the call");
  co_return std::move(*outcome);
}

// Same two-level result as for announcing: time-out outside, the send's own Status inside.
QCoro::Task<Status> decline_call_task(ClientPtr client, std::string room_id, std::string notification_event_id) {
  auto send = [client, room_id, notification_event_id]() { return send_call_decline(client, room_id, notification_event_id); };
  auto outcome = co_await within(matrix_timeouts().call_notice, std::move(send));
  if (!outcome) co_return fail("timed out declining the call");
  co_return std::move(*outcome);
}

QCoro::Task<Status> announce_call(SessionPtr session, std::string room_id, std::string membership_event_id, bool ring,
                                  bool video) {
  ClientPtr client = session->client.get();
  // The body holds its own copies of the arguments, since it is handed over to be run on the
  // session's runtime.
  auto body = [client, room_id, membership_event_id, ring, video]() {
    return announce_call_task(client, room_id, membership_event_id, ring, video);
  };
  co_return co_await run_matrix_task(*session->runtime, task_failed::call_notification, std::move(body));
}

QCoro::Task<Status> decline_call(SessionPtr session, std::string room_id, std::string notification_event_id) {
  ClientPtr client = session->client.get();
  auto body = [client, room_id, notification_event_id]() { return decline_call_task(client, room_id, notification_event_id); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::call_decline, std::move(body));
}

QCoro::Task<void> decline(SessionPtr session, std::string room_id, bool direct_chat,
                          std::optional<std::string> notification_event_id) {
  // Without a notification id the decline would have no event to refer to, so nothing is sent or
  // logged.
  if (!direct_chat || !notification_event_id) co_return;
  auto declined = decline_call(std::move(session), std::move(room_id), *notification_event_id);
  // A courtesy to the caller, whose ringing ends at its own lifetime when the decline does not come.
  if (auto sent = co_await std::move(declined); !sent)
    log_target("tovren::matrix")->info("could not decline the call: {}", sent.error().full_text());
}

}  // namespace tovren::matrix
