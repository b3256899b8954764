/*
 * Sends an invitation in three layers: invite_user runs the work for a session, invite_user_task
 * checks the ids and the room and sets the time limit, and invite_user_request makes the two
 * server calls. Malformed ids and unknown rooms are turned away before the time limit starts.
 */
#include "matrix/invites/invites.h"

#include "mx/base/ids.h"
#include "matrix/rooms/known_room.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

QCoro::Task<Status> invite_user_request(mx::Client& client, std::string user_id, std::string room_id) {
  auto profile = co_await client.profile(user_id);
  // A refused look-up (the homeserver keeps profiles private) says nothing about whether the account
  // exists, so the invite goes ahead and the homeserver decides.
  if (!profile && profile.error().http_status != 403) {
    co_return std::unexpected(to_error("Could not verify this account. Check the full Matrix ID and try again", profile.error()));
  }
  auto invited = co_await client.invite(room_id, user_id);
  if (!invited) co_return std::unexpected(to_error("Could not send the invitation", invited.error()));
  co_return Status{};
}

QCoro::Task<Status> invite_user_task(mx::Client& client, std::string room_id, std::string user_id, std::chrono::milliseconds timeout) {
  auto room = mx::parse_room_id(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  auto user = mx::parse_user_id(user_id);
  if (!user) co_return std::unexpected(to_error(user.error()));
  auto known = co_await find_known_room(client, *room, "room is not known");
  if (!known) co_return std::unexpected(known.error());
  mx::Client* c = &client;
  auto send_invite = [c, u = *user, r = *room]() { return invite_user_request(*c, u, r); };
  // Two results are nested here. The outer one is empty when time ran out, and the inner one is
  // the outcome of the requests. The limit spans both: with 30 seconds, a look-up that takes 25
  // leaves 5 for the invite.
  auto result = co_await within(timeout, std::move(send_invite));
  if (!result) co_return fail("The server took too long to respond. The invitation may still arrive; check before retrying");
  co_return std::move(*result);
}

QCoro::Task<Status> invite_user(SessionPtr session, std::string room_id, std::string user_id) {
  ClientPtr client = session->client.get();
  auto invite_user = [client, room_id = std::move(room_id), user_id = std::move(user_id)]() {
                                       // No timeout is passed, so the default invitation_timeout
                                       // applies.
                                       return invite_user_task(*client, room_id, user_id);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::invite,
                                     std::move(invite_user));
}

}  // namespace tovren::matrix
