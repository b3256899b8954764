/*
 * Sets or removes a room's picture by sending its "m.room.avatar" state event. Both operations
 * first confirm that the account has joined the room, then send the event through one shared
 * helper; setting also uploads the image in between, because the event needs the address the
 * upload returns. The session-level functions run these coroutines through run_matrix_task under
 * the same failure text, and each step's error ends the operation at once.
 */
#include "matrix/media/room_avatar.h"

#include <nlohmann/json.hpp>

#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "mx/client/client.h"

namespace tovren::matrix {

namespace {

// The picture is changed only in a room this account has joined.
QCoro::Task<Status> require_joined(ClientPtr client, std::string room_id) {
  // A failure to list the rooms is passed on as its own error, distinct from "room is not joined".
  auto rooms = co_await client->rooms();
  if (!rooms) co_return std::unexpected(to_error(rooms.error()));
  for (mx::Room& room : *rooms)
    if (room.id() == room_id && room.membership() == mx::store::Membership::join) co_return Status{};
  // Reached both when the id is not in the list and when the room is there with another
  // membership, such as an invitation.
  co_return fail("room is not joined");
}

QCoro::Task<Status> send_room_avatar_state(ClientPtr client, std::string room_id, nlohmann::json content) {
  // Named values: g++ 12 cannot pass literals into an awaited coroutine call.
  std::string type = "m.room.avatar";
  std::string state_key;
  auto set = co_await client->send_state(room_id, std::move(type), std::move(state_key), std::move(content));
  if (!set) co_return std::unexpected(to_error(set.error()));
  co_return Status{};
}

}  // namespace

// The order matters: the membership check comes before the upload, so a room that is not joined
// costs no transfer. `room_id` is copied into the check and moved only at its last use.
QCoro::Task<Result<std::string>> set_room_avatar_task(ClientPtr client, std::string room_id, std::string mime_type, QByteArray bytes) {
  auto checking = require_joined(client, room_id);
  Status joined = co_await std::move(checking);
  if (!joined) co_return std::unexpected(joined.error());
  auto uploaded = co_await client->upload(std::move(bytes), mime_type, std::string());
  if (!uploaded) co_return std::unexpected(to_error(uploaded.error()));
  nlohmann::json content = nlohmann::json::object();
  content["url"] = *uploaded;
  auto sending = send_room_avatar_state(client, std::move(room_id), std::move(content));
  Status set = co_await std::move(sending);
  if (!set) co_return std::unexpected(set.error());
  // The address was copied into the event content, so it is still intact here and the caller gets
  // the same one the event carries.
  co_return *uploaded;
}

QCoro::Task<Status> remove_room_avatar_task(ClientPtr client, std::string room_id) {
  auto checking = require_joined(client, room_id);
  Status joined = co_await std::move(checking);
  if (!joined) co_return joined;
  // A picture event without a url takes the room's picture away.
  auto sending = send_room_avatar_state(client, std::move(room_id), nlohmann::json::object());
  Status removed = co_await std::move(sending);
  co_return removed;
}

QCoro::Task<Status> remove_room_avatar(SessionPtr session, std::string room_id) {
  ClientPtr client = session->client.get();
  auto body = [client, room_id]() { return remove_room_avatar_task(client, room_id); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_avatar, std::move(body));
}

QCoro::Task<Result<std::string>> set_room_avatar(SessionPtr session, std::string room_id, std::string mime_type, QByteArray bytes) {
  ClientPtr client = session->client.get();
  // The callable keeps its own copies for the coroutine to start from; copying the QByteArray
  // shares its data and does not duplicate the image.
  auto body = [client, room_id, mime_type, bytes]() { return set_room_avatar_task(client, room_id, mime_type, bytes); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_avatar, std::move(body));
}

}  // namespace tovren::matrix
