/*
 * Builds requests for the public room directory and for a room's listing in it, and reads their
 * answers. A page's next_batch goes back in as `since` to fetch the following page.
 */
#include "mx/api/directory.h"

#include "mx/events/events.h"

namespace mx::api {

http::Request public_rooms_request(const std::string& server, int limit, const std::optional<std::string>& since,
                                   const std::string& search_term) {
  json body = json::object();
  body["limit"] = limit;
  if (since) body["since"] = *since;
  // An empty search term sends no filter at all, so the listing is unfiltered.
  if (!search_term.empty()) {
    json filter = json::object();
    filter["generic_search_term"] = search_term;
    body["filter"] = std::move(filter);
  }
  auto r = make("POST", client_path({"publicRooms"}), body);
  if (!server.empty()) r.query.emplace_back("server", server);
  return r;
}

// The body is sent as given; only `server` is added, and it goes in the query, not the body.
http::Request public_rooms_request(const std::string& server, json body) {
  auto r = make("POST", client_path({"publicRooms"}), std::move(body));
  if (!server.empty()) r.query.emplace_back("server", server);
  return r;
}

http::Request set_directory_visibility_request(const std::string& room_id, bool listed) {
  json body = json::object();
  body["visibility"] = listed ? "public" : "private";
  return make("PUT", client_path({"directory", "list", "room", room_id}), body);
}

// Takes the answer as an rvalue because the rooms are taken out of it; don't read its chunk
// afterwards.
PublicRoomsPage parse_public_rooms(json&& answer) {
  PublicRoomsPage page;
  page.chunk = take_objects(answer, "chunk");
  page.next_batch = optional_string(answer, "next_batch");
  page.prev_batch = optional_string(answer, "prev_batch");
  // Left unset when absent, so an unknown total differs from 0.
  if (auto t = json_int(answer, "total_room_count_estimate")) page.total_room_count_estimate = *t;
  return page;
}

bool parse_directory_visibility(const json& answer) { return json_string(answer, "visibility") == "public"; }

}  // namespace mx::api
