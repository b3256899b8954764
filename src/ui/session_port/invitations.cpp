/*
 * Accepts or declines an invitation and, once that succeeded, reloads the room list so both reach
 * the window together. Accepting is one call to the Matrix layer, while declining is run here as a
 * Matrix task on the session's runtime.
 */
#include "ui/session_port/invitations.h"

#include <utility>

#include "matrix/invites/invitation_answer.h"
#include "matrix/rooms/room_list.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_handle.h"
#include "matrix/session/task_texts.h"
#include "mx/base/ids.h"

namespace tovren::ui::port {

namespace {

// Declining an invitation is leaving its room. The id is parsed first, so a malformed one fails
// before a request is made. The parameters are taken by value so that they live in the coroutine's
// own frame across the wait.
QCoro::Task<Status> decline_task(matrix::ClientPtr client, std::string room_id) {
  auto room = mx::parse_room_id(room_id);
  if (!room) co_return std::unexpected(matrix::to_error(room.error()));
  auto left = co_await client->leave_room(std::move(*room));
  if (!left) co_return std::unexpected(matrix::to_error(left.error()));
  co_return Status{};
}

}  // namespace

bool is_room_id(std::string_view text) { return mx::is_room_id(text); }
bool is_user_id(std::string_view text) { return mx::is_user_id(text); }

QCoro::Task<Outcome<InvitationAnswer>> answer_invitation(SessionHandle session, std::string room_id, bool accept,
                                                         bool is_space, std::optional<std::string> direct_with) {
  // Filled in before `room_id` and `direct_with` are moved away below. The answer starts as the
  // "no session" error, which the early return uses as it stands, and `rooms` stays empty unless
  // the reload succeeds.
  InvitationAnswer out{room_id, accept, direct_with.has_value(), is_space, std::unexpected(Error("no session")), std::nullopt};
  if (!session) co_return Outcome<InvitationAnswer>{{}, 0, std::move(out)};
  if (accept) {
    out.answered = co_await matrix::accept_invite(session, std::move(room_id), std::move(direct_with));
  } else {
    matrix::ClientPtr client = session->client.get();
    // The lambda owns the room id and passes a copy on, so the task does not refer back to this
    // coroutine's parameters.
    auto work = [client, room_id = std::move(room_id)]() { return decline_task(client, room_id); };
    out.answered = co_await matrix::run_matrix_task(*session->runtime, matrix::task_failed::leave, std::move(work));
  }
  // A failed reload is dropped: the answer is applied with the list the window has.
  if (out.answered)
    if (auto rooms = co_await matrix::load_room_list(session)) out.rooms = std::move(*rooms);
  co_return Outcome<InvitationAnswer>{std::move(session), 0, std::move(out)};
}

}  // namespace tovren::ui::port
