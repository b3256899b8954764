// Directories: the public room directory, a room's listing in it, room aliases and the user
// directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mx/api/request.h"

namespace mx::api {

// `server` empty: the homeserver's own directory.
http::Request public_rooms_request(const std::string& server, int limit, const std::optional<std::string>& since,
                                   const std::string& search_term);
// The filtered form with a body made by the caller ("limit", "since", "filter").
http::Request public_rooms_request(const std::string& server, json body);
http::Request set_directory_visibility_request(const std::string& room_id, bool listed);
inline http::Request get_directory_visibility_request(const std::string& room_id) {
  return make("GET", client_path({"directory", "list", "room", room_id}));
}
// The answer's room id is read with room_id_of.
inline http::Request resolve_alias_request(const std::string& alias) { return make("GET", client_path({"directory", "room", alias})); }

struct PublicRoomsPage {
  std::vector<json> chunk;
  std::optional<std::string> next_batch;
  std::optional<std::string> prev_batch;
  std::optional<std::int64_t> total_room_count_estimate;
};
PublicRoomsPage parse_public_rooms(json&& answer);

// "public" or "private"; anything else reads as private.
bool parse_directory_visibility(const json& answer);

}  // namespace mx::api
