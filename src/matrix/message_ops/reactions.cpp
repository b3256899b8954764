/*
 * Sends a reaction to a message and takes the user's own reaction back. The two session entries
 * copy their arguments into a closure and run the matching task on the session runtime. Each task
 * validates both ids and looks up the room before it contacts the homeserver about the event, so
 * malformed input fails early. Removal has one more step: it reads the reaction event and checks
 * its type and sender before redacting it.
 */
#include "matrix/message_ops/reactions.h"

#include "mx/base/ids.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"
#include "base/short_texts.h"

namespace tovren::matrix {

QCoro::Task<Result<std::string>> send_reaction_task(std::string room_id, std::string target_event_id, std::string key,
                                                    ClientPtr client) {
  if (auto r = mx::parse_room_id(room_id); !r) co_return std::unexpected(to_error(r.error()));
  if (auto e = mx::parse_event_id(target_event_id); !e) co_return std::unexpected(to_error(e.error()));
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  // Each call makes a fresh transaction id. The homeserver recognises a repeated request by that
  // id, so calling this again counts as a new reaction request and not as a retry.
  auto sent = co_await client->react(room_id, target_event_id, key, new_transaction_id());
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return *sent;
}

QCoro::Task<Status> remove_reaction_task(std::string room_id, std::string reaction_event_id, ClientPtr client) {
  if (auto r = mx::parse_room_id(room_id); !r) co_return std::unexpected(to_error(r.error()));
  if (auto e = mx::parse_event_id(reaction_event_id); !e) co_return std::unexpected(to_error(e.error()));
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  // Only the user's own reaction may be taken back through this operation: a redaction of any other
  // event id (another user's reaction, or a message) would delete something the user did not choose.
  std::optional<nlohmann::json> event;
  // The cached event saves a request. A failed cache read and a missing entry are treated alike:
  // both fall through to the fetch.
  if (auto cached = client->stores()->event_cache->event(room_id, reaction_event_id); cached && *cached) {
    event = (*cached)->event();
  } else {
    auto fetched = co_await client->fetch_event(room_id, reaction_event_id);
    if (!fetched) co_return std::unexpected(to_error(fetched.error()));
    event = fetched->event();
  }
  // Both conditions must hold: the user's own text message fails on the type, another member's
  // reaction on the sender.
  if (mx::json_string(*event, "type") != "m.reaction" || mx::json_string(*event, "sender") != client->user_id()) {
    co_return fail("only your own reaction can be removed");
  }
  auto redacted = co_await client->redact(room_id, reaction_event_id, {}, new_transaction_id());
  if (!redacted) co_return std::unexpected(to_error(redacted.error()));
  co_return Status{};
}

QCoro::Task<Result<std::string>> send_reaction(SessionPtr session, std::string room_id, std::string target_event_id,
                                               std::string key) {
  auto client = session->client.get();
  // The default copy captures just the names used in the body, so the strings and the client are
  // held by the closure but the session is not.
  auto body = [=]() { return send_reaction_task(room_id, target_event_id, key, client); };
  auto task = run_matrix_task(*session->runtime, task_failed::reaction_send, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Status> remove_reaction(SessionPtr session, std::string room_id, std::string reaction_event_id) {
  auto client = session->client.get();
  auto body = [=]() { return remove_reaction_task(room_id, reaction_event_id, client); };
  auto task = run_matrix_task(*session->runtime, task_failed::reaction_removal, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
