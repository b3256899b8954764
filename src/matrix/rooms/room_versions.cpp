/*
 * Asks a homeserver for its capabilities and reduces the answer to the room versions it offers.
 * The UI-side entry hands the timed request to run_matrix_task, and the body that comes back goes
 * through a plain parser. A timed-out or failed request ends as an error, while a body without a
 * usable capability still succeeds with empty RoomVersions.
 */
#include "matrix/rooms/room_versions.h"

#include <algorithm>
#include <utility>

#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "mx/api/request.h"

namespace tovren::matrix {

// Built outside the coroutines: g++ 12 rejects initializer lists inside them.
mx::http::Request capabilities_request() { return mx::api::make("GET", mx::api::client_path({"capabilities"})); }

RoomVersions room_versions_of(const nlohmann::json& answer) {
  RoomVersions out;
  if (!answer.is_object()) return out;
  auto caps = answer.find("capabilities");
  if (caps == answer.end() || !caps->is_object()) return out;
  auto versions = caps->find("m.room_versions");
  if (versions == caps->end() || !versions->is_object()) return out;
  // An empty default counts as missing, so a set default_version is never an empty string.
  if (auto d = versions->find("default"); d != versions->end() && d->is_string() && !d->get_ref<const std::string&>().empty())
    out.default_version = d->get<std::string>();
  // Only the keys are kept: {"11": "stable", "x": "unstable"} yields both "11" and "x", with no
  // trace of their stability.
  if (auto available = versions->find("available"); available != versions->end() && available->is_object())
    for (const auto& [version, stability] : available->items()) out.available.push_back(version);
  std::ranges::sort(out.available);
  return out;
}

QCoro::Task<Result<RoomVersions>> load_room_versions_task(mx::Client& client, std::chrono::milliseconds timeout) {
  mx::Client* c = &client;
  auto ask_capabilities = [c]() { return c->call(capabilities_request()); };
  auto answer = co_await within(timeout, std::move(ask_capabilities));
  if (answer.timed_out()) co_return fail("Loading room versions timed out");
  if (!answer) co_return fail(*answer.failure);
  // The outer checks come first because `answer` holds the call's own result only when the wait
  // itself succeeded.
  if (!*answer) co_return std::unexpected(to_error(answer->error()));
  co_return room_versions_of((*answer)->body);
}

QCoro::Task<Result<RoomVersions>> load_room_versions(SessionPtr session) {
  ClientPtr client = session->client.get();
  auto load_versions = [client]() { return load_room_versions_task(*client); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::space_creation_versions, std::move(load_versions));
}

}  // namespace tovren::matrix
