/*
 * Each entry copies the client pointer and its text into a closure and has the session runtime run
 * the matching "_task" body, so a caller that stops waiting leaves the body with its own data.
 * Bodies check the identifier's form first, and library errors pass through to_error, which keeps
 * their text and marks request failures.
 */
#include "matrix/session/lookups.h"

#include "mx/base/ids.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

QCoro::Task<Result<LinkedUserProfile>> load_user_profile_task(ClientPtr client, std::string user_id) {
  auto parsed = mx::parse_user_id(user_id);
  if (!parsed) co_return std::unexpected(to_error(parsed.error()));
  // The parsed id serves only as a check; the request and the result carry the text as given.
  auto profile = co_await client->profile(user_id);
  if (!profile) co_return std::unexpected(to_error(profile.error()));
  LinkedUserProfile out{user_id, profile->displayname.empty() ? user_id : profile->displayname, std::nullopt};
  if (!profile->avatar_url.empty()) out.avatar_url = profile->avatar_url;
  co_return out;
}

QCoro::Task<Result<LinkedUserProfile>> load_user_profile(SessionPtr session, std::string user_id) {
  ClientPtr client = session->client.get();
  auto body = [client, user_id]() { return load_user_profile_task(client, user_id); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::linked_profile, std::move(body));
}

QCoro::Task<Result<std::string>> resolve_room_alias_task(ClientPtr client, std::string room) {
  // The first character alone picks the branch: a malformed "#" text fails here and is never tried
  // as a room id.
  if (room.starts_with('#')) {
    if (!mx::is_room_alias(room)) co_return fail("invalid room alias: " + room);
    auto resolved = co_await client->resolve_alias(room);
    if (!resolved) co_return std::unexpected(to_error(resolved.error()));
    co_return *resolved;
  }
  auto parsed = mx::parse_room_id(room);
  if (!parsed) co_return std::unexpected(to_error(parsed.error()));
  co_return *parsed;
}

QCoro::Task<Result<std::string>> resolve_room_alias(SessionPtr session, std::string room) {
  ClientPtr client = session->client.get();
  auto body = [client, room]() { return resolve_room_alias_task(client, room); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_link_resolution, std::move(body));
}

}  // namespace tovren::matrix
