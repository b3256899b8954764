/*
 * Builds the requests for joining, changing membership, listing members and walking a room
 * hierarchy, and reads the two list answers. Both parsers move objects out of the answer, which is
 * used up afterwards, and skip list entries that are not objects.
 */
#include "mx/api/rooms.h"

#include "mx/events/events.h"

namespace mx::api {

http::Request join_request(const std::string& room_id_or_alias, const std::vector<std::string>& via) {
  http::Request r = make("POST", client_path({"join", room_id_or_alias}), json::object());
  for (const std::string& server : via) r.query.emplace_back("via", server);
  // The same servers go out again under the second parameter name, for homeservers that read only
  // one of the two; two servers make four query entries.
  for (const std::string& server : via) r.query.emplace_back("server_name", server);
  return r;
}

http::Request membership_request(const std::string& room_id, const char* action, const std::string& user_id, const std::string& reason) {
  json body = json::object();
  body["user_id"] = user_id;
  if (!reason.empty()) body["reason"] = reason;
  // `action` is the last path segment, so one builder serves each action that takes a user and an
  // optional reason.
  return make("POST", client_path({"rooms", room_id, action}), body);
}

http::Request members_request(const std::string& room_id, const std::optional<std::string>& at) {
  auto r = make("GET", client_path({"rooms", room_id, "members"}));
  if (at) r.query.emplace_back("at", *at);
  return r;
}

http::Request hierarchy_request(const std::string& room_id, const std::optional<std::string>& from, int limit) {
  auto r = make("GET", client_v1_path({"rooms", room_id, "hierarchy"}));
  if (from) r.query.emplace_back("from", *from);
  r.query.emplace_back("limit", std::to_string(limit));
  return r;
}

std::vector<json> parse_members(json&& answer) {
  auto events = take_objects(answer, "chunk");
  // The state key says whose membership the event holds, so an event without a string there is of
  // no use as a member.
  std::erase_if(events, [](const json& e) { return json_string(e, "type") != "m.room.member" || !json_string_view(e, "state_key"); });
  return events;
}

HierarchyPage parse_hierarchy(json&& answer) {
  HierarchyPage page;
  page.rooms = take_objects(answer, "rooms");
  page.next_batch = optional_string(answer, "next_batch");
  return page;
}

}  // namespace mx::api
