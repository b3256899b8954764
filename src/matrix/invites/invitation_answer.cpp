/*
 * Joins an invited room and, for a direct invitation, records it in the account's "m.direct" data.
 * Both ids are parsed before the join, so a malformed one fails while the invitation is still
 * unanswered. The record is written last, and only when the client knows the room after the join.
 */
#include "matrix/invites/invitation_answer.h"

#include <nlohmann/json.hpp>

#include "mx/api/account_data.h"
#include "mx/base/ids.h"
#include "matrix/rooms/known_room.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

namespace {

// Adds the room under the user in "m.direct", keeping every other entry.
QCoro::Task<Status> mark_direct(mx::Client& client, const std::string& room_id, const std::string& user_id) {
  // The write below sends the whole map back, so the current one has to be read first. Only
  // M_NOT_FOUND counts as an empty map; after another error, writing would drop the entries of
  // other users, so the function stops.
  auto current = co_await client.call(mx::api::get_account_data_request(client.user_id(), "m.direct"));
  nlohmann::json direct = nlohmann::json::object();
  if (current) {
    if (current->body.is_object()) direct = std::move(current->body);
  } else if (!current.error().is("M_NOT_FOUND")) {
    co_return std::unexpected(to_error(current.error()));
  }
  // Indexing creates a null entry for a user not listed yet, and the next line turns that, or
  // another value that is not an array, into an empty list.
  nlohmann::json& rooms = direct[user_id];
  if (!rooms.is_array()) rooms = nlohmann::json::array();
  // A room that is already listed needs no write, so repeating the call adds no duplicate.
  for (const auto& id : rooms)
    if (id.is_string() && id.get<std::string>() == room_id) co_return Status{};
  rooms.push_back(room_id);
  auto marked = co_await client.set_account_data("m.direct", std::move(direct));
  if (!marked) co_return std::unexpected(to_error(marked.error()));
  co_return Status{};
}

}  // namespace

QCoro::Task<Status> accept_invite_task(mx::Client& client, std::string room_id, std::optional<std::string> direct_with) {
  auto room = mx::parse_room_id(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  std::optional<std::string> inviter;
  if (direct_with) {
    auto user = mx::parse_user_id(*direct_with);
    if (!user) co_return std::unexpected(to_error(user.error()));
    inviter = std::move(*user);
  }
  auto joined = co_await client.join_room(*room);
  if (!joined) co_return std::unexpected(to_error(joined.error()));
  if (!inviter) co_return Status{};
  auto known = co_await find_known_room(client, *room, "room is not joined");
  if (!known) co_return Status{};  // not in the store yet: left unmarked
  // An error from here is returned although the join has already succeeded.
  co_return co_await mark_direct(client, *room, *inviter);
}

QCoro::Task<Status> accept_invite(SessionPtr session, std::string room_id, std::optional<std::string> direct_with) {
  ClientPtr client = session->client.get();
  auto work = [client, room_id = std::move(room_id), direct_with = std::move(direct_with)]() {
    return accept_invite_task(*client, room_id, direct_with);
  };
  co_return co_await run_matrix_task(*session->runtime, task_failed::invite_acceptance, std::move(work));
}

}  // namespace tovren::matrix
