#include "matrix/media/room_avatar.h"

#include <nlohmann/json.hpp>

#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "mx/client/client.h"

namespace tovren::matrix {

QCoro::Task<Result<std::string>> set_room_avatar_task(ClientPtr client, std::string room_id, std::string mime_type, QByteArray bytes) {
  auto rooms = co_await client->rooms();
  if (!rooms) co_return std::unexpected(to_error(rooms.error()));
  bool joined = false;
  for (mx::Room& room : *rooms)
    if (room.id() == room_id && room.membership() == mx::store::Membership::join) joined = true;
  if (!joined) co_return fail("room is not joined");
  auto uploaded = co_await client->upload(std::move(bytes), mime_type, std::string());
  if (!uploaded) co_return std::unexpected(to_error(uploaded.error()));
  // Named values: g++ 12 cannot pass literals into an awaited coroutine call.
  std::string type = "m.room.avatar";
  std::string state_key;
  nlohmann::json content = nlohmann::json::object();
  content["url"] = *uploaded;
  auto set = co_await client->send_state(room_id, std::move(type), std::move(state_key), std::move(content));
  if (!set) co_return std::unexpected(to_error(set.error()));
  co_return *uploaded;
}

QCoro::Task<Status> remove_room_avatar_task(ClientPtr client, std::string room_id) {
  auto rooms = co_await client->rooms();
  if (!rooms) co_return std::unexpected(to_error(rooms.error()));
  bool joined = false;
  for (mx::Room& room : *rooms)
    if (room.id() == room_id && room.membership() == mx::store::Membership::join) joined = true;
  if (!joined) co_return fail("room is not joined");
  std::string type = "m.room.avatar";
  std::string state_key;
  nlohmann::json content = nlohmann::json::object();
  auto set = co_await client->send_state(room_id, std::move(type), std::move(state_key), std::move(content));
  if (!set) co_return std::unexpected(to_error(set.error()));
  co_return Status{};
}

QCoro::Task<Status> remove_room_avatar(SessionPtr session, std::string room_id) {
  ClientPtr client = session->client.get();
  auto body = [client, room_id]() { return remove_room_avatar_task(client, room_id); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_avatar, std::move(body));
}

QCoro::Task<Result<std::string>> set_room_avatar(SessionPtr session, std::string room_id, std::string mime_type, QByteArray bytes) {
  ClientPtr client = session->client.get();
  auto body = [client, room_id, mime_type, bytes]() { return set_room_avatar_task(client, room_id, mime_type, bytes); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_avatar, std::move(body));
}

}  // namespace tovren::matrix
