/*
 * Turns a directory search into a Matrix request and the server's JSON answer into plain records,
 * with a second path that presents one featured space in the same page shape. A search is first
 * checked and normalised into a request value, which then yields the JSON body, and each returned
 * entry becomes a room record. The featured path resolves an alias before it reads the space's
 * summary. Both tasks take a borrowed client, and the session-level entries hold a client pointer
 * and run them through the session's runtime.
 */
#include "matrix/rooms/public_rooms_search.h"

#include <utility>

#include "matrix/auth/validation.h"
#include "matrix/session/content.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "mx/api/directory.h"
#include "mx/base/ids.h"
#include "mx/client/client.h"

namespace tovren::matrix {

using nlohmann::json;
using nlohmann::ordered_json;

// Unset optionals are left out rather than sent as null, while "filter" is sent even when empty.
// With limit 20, no term and ordinary rooms only, the body is
// {"limit":20,"filter":{"room_types":[null]}}.
ordered_json PublicRoomsSearchRequest::body() const {
  ordered_json out = ordered_json::object();
  out["limit"] = limit;
  if (since) out["since"] = *since;
  ordered_json filter = ordered_json::object();
  if (generic_search_term) filter["generic_search_term"] = *generic_search_term;
  // All rooms: no "room_types" at all, so the server applies no type filter.
  if (!room_types.empty()) {
    ordered_json types = ordered_json::array();
    // An empty optional must become an explicit JSON null: that is how the Matrix filter names
    // rooms that have no type.
    for (const auto& t : room_types) types.push_back(t ? ordered_json(*t) : ordered_json(nullptr));
    filter["room_types"] = std::move(types);
  }
  out["filter"] = std::move(filter);
  return out;
}

Result<PublicRoomsSearchRequest> public_rooms_search_request(const std::string& server_name, std::string_view search_text,
                                                             std::uint8_t room_type_choice, std::uint32_t page_size,
                                                             const std::optional<std::string>& since) {
  if (!is_server_name(server_name)) return fail("invalid server name: " + server_name);
  PublicRoomsSearchRequest request;
  request.server = server_name;
  request.limit = page_size;
  request.since = since;
  // A search text of blanks only trims to nothing and leaves the term unset, so it asks for the
  // unfiltered listing instead of a match on an empty string.
  if (std::string term = trim_white_space(search_text); !term.empty()) request.generic_search_term = std::move(term);
  if (room_type_choice == 1) {
    request.room_types = {std::string("m.space")};
  } else if (room_type_choice != 0) {
    // One element holding nullopt, not an empty vector: an empty one would make body() drop the
    // type filter.
    request.room_types = {std::nullopt};
  }
  return request;
}

namespace {

std::optional<std::string> string_member(const json& entry, const char* key) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A count that is missing, negative or not an integer becomes 0, so -5 and 12.0 both give 0. The
// sign is tested before the cast, which would otherwise turn -5 into a huge unsigned number.
std::uint64_t member_count(const json& entry) {
  auto found = entry.find("num_joined_members");
  if (found == entry.end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer()) return found->get<std::int64_t>() < 0 ? 0 : static_cast<std::uint64_t>(found->get<std::int64_t>());
  return 0;
}

}  // namespace

DirectoryRoom directory_room_from_chunk(const json& entry) {
  DirectoryRoom room;
  // An entry that is no object still yields a record, with an empty room_id, so the page keeps one
  // record per chunk entry.
  if (!entry.is_object()) {
    room.name = "Unnamed room";
    return room;
  }
  room.room_id = string_member(entry, "room_id").value_or("");
  room.canonical_alias = string_member(entry, "canonical_alias");
  if (auto name = string_member(entry, "name")) room.name = std::move(*name);
  else room.name = room.canonical_alias.value_or("Unnamed room");
  room.topic = string_member(entry, "topic").value_or("");
  room.avatar_url = string_member(entry, "avatar_url");
  room.joined_members = member_count(entry);
  // An absent room_type gives nullopt, which compares unequal to "m.space", so an untyped room is
  // not a space.
  room.is_space = string_member(entry, "room_type") == std::optional<std::string>("m.space");
  return room;
}

QCoro::Task<Result<DirectoryPage>> search_directory_task(mx::Client& client, PublicRoomsSearchRequest request) {
  // The body is built as ordered_json but handed on as plain json, a different type, hence the
  // round trip through text.
  json body = json::parse(request.body().dump());
  auto answer = co_await client.call(mx::api::public_rooms_request(request.server, std::move(body)));
  if (!answer) co_return std::unexpected(to_error(answer.error()));
  mx::api::PublicRoomsPage page = mx::api::parse_public_rooms(std::move(answer->body));
  DirectoryPage out;
  out.rooms.reserve(page.chunk.size());
  for (const json& entry : page.chunk) out.rooms.push_back(directory_room_from_chunk(entry));
  // The tokens pass through unread; to fetch the following page, next_batch goes back in as the
  // `since` of a new request.
  out.next_batch = std::move(page.next_batch);
  out.prev_batch = std::move(page.prev_batch);
  co_return out;
}

QCoro::Task<Result<DirectoryPage>> load_featured_space_task(mx::Client& client) {
  const std::string alias = featured_space_alias;
  if (!mx::is_room_alias(alias)) co_return fail("invalid room alias: " + alias);
  auto room_id = co_await client.resolve_alias(alias);
  // This case has to come before the general one below, which would otherwise report an unknown
  // alias with the server's own error.
  if (!room_id && room_id.error().is("M_NOT_FOUND")) co_return fail(featured_space_not_found);
  if (!room_id) co_return std::unexpected(to_error(room_id.error()));
  auto hierarchy = co_await client.space_hierarchy(*room_id, std::nullopt, 1);
  if (!hierarchy) co_return std::unexpected(to_error(hierarchy.error()));
  // These defaults stand when no summary in the hierarchy carries the resolved id, so the page
  // still has its one room.
  DirectoryRoom room;
  room.room_id = *room_id;
  room.name = "Tovren";
  room.canonical_alias = alias;
  room.is_space = true;
  for (const json& summary : hierarchy->rooms) {
    if (string_member(summary, "room_id") != room_id) continue;
    // Unlike a directory entry, an empty name is not kept here: the default name stays.
    if (auto name = string_member(summary, "name"); name && !name->empty()) room.name = std::move(*name);
    room.topic = string_member(summary, "topic").value_or("");
    room.avatar_url = string_member(summary, "avatar_url");
    room.joined_members = member_count(summary);
  }
  co_return DirectoryPage{{std::move(room)}, std::nullopt, std::nullopt};
}

QCoro::Task<Result<DirectoryPage>> search_directory(SessionPtr session, PublicRoomsSearchRequest request) {
  ClientPtr client = session->client.get();
  // The task receives its own copy of the request but only a reference to the client, so the
  // closure's client pointer is what accompanies that reference.
  auto work = [client, request = std::move(request)]() { return search_directory_task(*client, request); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::directory_search, std::move(work));
}

QCoro::Task<Result<DirectoryPage>> load_featured_space(SessionPtr session) {
  ClientPtr client = session->client.get();
  auto work = [client]() { return load_featured_space_task(*client); };
  co_return co_await run_matrix_task(*session->runtime, featured_space_task_failed, std::move(work));
}

}  // namespace tovren::matrix
