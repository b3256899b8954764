#include "matrix/rooms/known_room.h"

#include "mx/base/ids.h"

namespace tovren::matrix {

QCoro::Task<Result<mx::Room>> find_known_room(mx::Client& client, std::string room_id, std::string missing_text) {
  auto room = co_await client.room(std::move(room_id));
  if (!room) co_return fail(room.error().text());
  if (!*room) co_return fail(std::move(missing_text));
  co_return std::move(**room);
}

std::string own_server_name(const mx::Client& client) { return mx::server_name_of(client.user_id()); }

}  // namespace tovren::matrix
