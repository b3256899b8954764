/*
 * Reads and changes the signed-in user's profile in pairs of coroutines. The outer one takes what
 * it needs from the session and hands a body to `run_matrix_task`; the inner `_task` one talks to
 * the homeserver with its own copies and never touches the session. The first request that fails
 * ends the inner coroutine with its error.
 */
#include "matrix/session/profile.h"

#include "matrix/session/content.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

namespace {
std::optional<std::string> present(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}
}  // namespace

QCoro::Task<Result<OwnProfile>> load_own_profile_task(ClientPtr client, std::shared_ptr<InboxMap<MemberPresence>> presence) {
  OwnProfile profile;
  profile.user_id = client->user_id();
  {
    // Released before the `co_await` below: a mutex must be unlocked by the thread that locked it,
    // and a coroutine may resume on another.
    std::lock_guard lock(presence->mutex);
    if (auto it = presence->map.find(profile.user_id); it != presence->map.end()) profile.presence = it->second;
  }
  auto read = co_await client->profile(profile.user_id);
  if (!read) co_return std::unexpected(to_error(read.error()));
  profile.display_name = present(read->displayname);
  profile.avatar_url = present(read->avatar_url);
  co_return profile;
}

QCoro::Task<Result<OwnProfile>> load_own_profile(SessionPtr session) {
  ClientPtr client = session->client.get();
  auto presence = session->inboxes.presence;
  // The lambda is no coroutine itself: it copies its captures into the task's parameters, which
  // live in the coroutine frame.
  auto body = [client, presence]() { return load_own_profile_task(client, presence); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::profile, std::move(body));
}

QCoro::Task<Status> set_display_name_task(ClientPtr client, std::string name) {
  // "  Ann " is sent as "Ann"; a name of white space alone is sent as an empty one.
  auto set = co_await client->set_display_name(trim_white_space(name));
  if (!set) co_return std::unexpected(to_error(set.error()));
  co_return Status{};
}

QCoro::Task<Status> set_display_name(SessionPtr session, std::string name) {
  ClientPtr client = session->client.get();
  auto body = [client, name]() { return set_display_name_task(client, name); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::display_name, std::move(body));
}

QCoro::Task<Result<std::string>> upload_own_avatar_task(ClientPtr client, MimeType type, QByteArray bytes) {
  auto uploaded = co_await client->upload(std::move(bytes), type.text(), std::string());
  if (!uploaded) co_return std::unexpected(to_error(uploaded.error()));
  // A failure here is returned although the image is already uploaded.
  auto set = co_await client->set_avatar_url(*uploaded);
  if (!set) co_return std::unexpected(to_error(set.error()));
  co_return *uploaded;
}

QCoro::Task<Result<std::string>> upload_own_avatar(SessionPtr session, MimeType type, QByteArray bytes) {
  // Checked before any task starts; the comparison is exact, so "Image" is refused too.
  if (type.type != "image") co_return fail("profile picture must be an image");
  ClientPtr client = session->client.get();
  auto body = [client, type, bytes]() { return upload_own_avatar_task(client, type, bytes); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::avatar_upload, std::move(body));
}

}  // namespace tovren::matrix
