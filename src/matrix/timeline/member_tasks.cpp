/*
 * Asks the homeserver for a room's banned members and sends typing notices. Each operation comes
 * as a pair: the `_task` function does the work on a client, starting with known_room, and the
 * session form takes the client from the session and hands the task to run_matrix_task with the
 * session's runtime. Failures come back as error results, with those of the client passed through
 * to_error.
 */
#include "matrix/timeline/member_tasks.h"

#include <chrono>

#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;
constexpr std::chrono::seconds banned_members_limit{20};

// Takes its arguments by value, so the coroutine frame owns them while the call is suspended.
QCoro::Task<mx::Result<mx::http::JsonBody>> banned_member_events(ClientPtr client, std::string room_id) {
  mx::http::Request request;
  request.path = mx::http::path({"_matrix", "client", "v3", "rooms", room_id, "members"});
  request.query = {{"membership", "ban"}};
  co_return co_await client->call(request);
}

}  // namespace

QCoro::Task<Result<std::vector<MemberSummary>>> load_banned_members_task(std::string room_id, ClientPtr client) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  auto levels = room->power_levels();  // unreadable levels only mean level 0 for everyone

  auto request = [client, room_id]() { return banned_member_events(client, room_id); };
  auto bounded = within(banned_members_limit, std::move(request));
  auto answer = co_await std::move(bounded);
  // The outer result is empty on a time-out; the inner one carries the request's own error.
  if (!answer) co_return fail("Loading banned members timed out");
  if (!*answer) co_return std::unexpected(to_error(answer->error()));
  const json* chunk = mx::json_array((*answer)->body, "chunk");
  std::vector<MemberSummary> out;
  // A reply without a "chunk" array counts as no banned members, not as a failure.
  if (!chunk) co_return out;
  for (const json& event : *chunk) {
    auto user = mx::json_optional_string(event, "state_key");
    const json* content = mx::json_object(event, "content");
    // The state key of a member event names the user it is about. One event without it, or without
    // content, fails the whole list instead of being left out.
    if (!user || !content) co_return fail("a banned member event could not be read");
    // This comes after the check above, so a redacted event must still be readable to be skipped.
    if (mx::json_path(event, {"unsigned", "redacted_because"})) continue;
    MemberSummary m;
    m.membership = MemberMembership::Banned;
    m.user_id = *user;
    m.name = mx::json_string(*content, "displayname", *user);
    m.avatar_url = mx::json_optional_string(*content, "avatar_url");
    m.presence = MemberPresence::Unknown;
    m.power_level = levels ? levels->user_level(*user) : 0;
    out.push_back(std::move(m));
  }
  co_return out;
}

// The room is checked before the notice goes out, so a malformed id or a room that is not joined
// sends nothing.
QCoro::Task<Status> set_typing_task(std::string room_id, bool typing, ClientPtr client, int timeout_ms) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  auto sent = co_await client->set_typing(room_id, typing, timeout_ms);
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return Status{};
}

QCoro::Task<Result<std::vector<MemberSummary>>> load_banned_members(SessionPtr session, std::string room_id) {
  auto client = session->client.get();
  auto body = [=]() { return load_banned_members_task(room_id, client); };
  auto task = run_matrix_task(*session->runtime, task_failed::banned_members, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Status> set_typing(SessionPtr session, std::string room_id, bool typing, int timeout_ms) {
  auto client = session->client.get();
  auto body = [=]() { return set_typing_task(room_id, typing, client, timeout_ms); };
  auto task = run_matrix_task(*session->runtime, task_failed::typing, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
