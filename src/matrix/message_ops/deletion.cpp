/*
 * Deletes a message by redacting its event, through three nested coroutines. delete_message checks
 * the form of both ids and hands the work to the session runtime, delete_message_task puts a time
 * limit on it, and delete_message_request talks to the homeserver. The request fetches the target
 * first, because its sender decides which of the two redaction permissions applies.
 */
#include "matrix/message_ops/deletion.h"

#include "mx/base/ids.h"
#include "matrix/permissions/message_permissions.h"
#include "matrix/rooms/known_room.h"
#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

QCoro::Task<Status> delete_message_request(mx::Client& client, std::string room_id, std::string event_id, std::string transaction_id) {
  auto room = co_await find_known_room(client, room_id, "room is not joined");
  if (!room) co_return std::unexpected(room.error());
  // The target first: one that cannot be fetched is reported before a missing permission.
  auto target = co_await client.fetch_event(room_id, event_id);
  if (!target) co_return std::unexpected(to_error(target.error()));
  const auto& raw = target->raw;
  // An empty optional never equals the user id, so an event for which no sender is found needs the
  // redact_other permission.
  const bool own = mx::json_optional_string(raw, "sender") == client.user_id();
  auto levels = room->power_levels();
  if (!levels) co_return std::unexpected(to_error(levels.error()));
  auto permissions = message_permissions_for(*levels, client.user_id());
  if (!(own ? permissions.redact_own : permissions.redact_other)) co_return fail("You do not have permission to delete this message");
  auto redacted = co_await client.redact(room_id, event_id, "", std::move(transaction_id));
  if (!redacted) co_return std::unexpected(to_error(redacted.error()));
  co_return Status{};
}

QCoro::Task<Status> delete_message_task(mx::Client& client, std::string room_id, std::string event_id, std::string transaction_id,
                                        std::chrono::milliseconds timeout) {
  // The strings are copied into the request's own coroutine frame, but the client travels by
  // pointer and reference, so it has to outlive the request.
  mx::Client* c = &client;
  auto send_deletion = [c, room_id, event_id, transaction_id]() {
    return delete_message_request(*c, room_id, event_id, transaction_id);
  };
  auto result = co_await within(timeout, std::move(send_deletion));
  // An empty outer result means the time ran out; the inner Status carries the request's own
  // success or error.
  if (!result) co_return fail("Deletion timed out. Check the conversation and retry if needed.");
  co_return std::move(*result);
}

QCoro::Task<Status> delete_message(SessionPtr session, std::string room_id, std::string event_id, std::string transaction_id) {
  ClientPtr client = session->client.get();
  // The parsed ids serve as a check alone: a malformed one returns the parser's error before any
  // task starts, and the original strings are passed on.
  auto room = mx::parse_room_id(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  auto event = mx::parse_event_id(event_id);
  if (!event) co_return std::unexpected(to_error(event.error()));
  auto delete_message = [client, room_id, event_id, transaction_id = std::move(transaction_id)]() {
                                       return delete_message_task(*client, room_id, event_id, transaction_id);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::deletion,
                                     std::move(delete_message));
}

}  // namespace tovren::matrix
