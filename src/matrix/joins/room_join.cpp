#include "matrix/joins/room_join.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <utility>

#include "mx/api/rooms.h"
#include "mx/api/request.h"
#include "mx/base/ids.h"
#include "matrix/auth/validation.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

namespace {

// A joined room has synced once the store holds it as joined with its creation event.
QCoro::Task<bool> room_synced(mx::Client& client, const std::string& room_id) {
  auto room = co_await client.room(room_id);
  if (!room || !*room || (*room)->membership() != mx::store::Membership::join) co_return false;
  auto created = (*room)->state_event("m.room.create");
  co_return created && created->has_value();
}

}  // namespace

QCoro::Task<Result<std::string>> join_room_task(mx::Client& client, std::string target, std::vector<std::string> via,
                                                std::chrono::milliseconds sync_wait) {
  if (!mx::is_room_id(target) && !mx::is_room_alias(target)) co_return fail("invalid room ID or alias: " + target);
  for (const std::string& server : via)
    if (!is_server_name(server)) co_return fail("invalid server name: " + server);
  auto answer = co_await client.call(mx::api::join_request(target, via));
  if (!answer) co_return std::unexpected(to_error(answer.error()));
  auto joined = mx::api::room_id_of(answer->body);
  if (!joined) co_return std::unexpected(to_error(joined.error()));
  // The session's sync loop brings the room; look after each second until it is in or time is up.
  const auto deadline = std::chrono::steady_clock::now() + sync_wait;
  while (true) {
    // Awaited before the test: g++ 12 lets a coroutine's frame go wrongly after an await in an if's condition.
    const bool synced = co_await room_synced(client, *joined);
    if (synced) co_return std::move(*joined);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) break;
    co_await QCoro::sleepFor(std::min<std::chrono::milliseconds>(left, std::chrono::seconds(1)));
  }
  co_return std::unexpected(Error(std::string(room_not_synced_text)));
}

QCoro::Task<Result<std::string>> join_room(SessionPtr session, std::string target, std::vector<std::string> via) {
  ClientPtr client = session->client.get();
  auto work = [client, target = std::move(target), via = std::move(via)]() { return join_room_task(*client, target, via); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::join, std::move(work));
}

}  // namespace tovren::matrix
