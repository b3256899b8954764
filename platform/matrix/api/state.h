// Room state: one state event's content, setting it, and the whole current state.
#pragma once

#include <string>

#include "mx/api/request.h"

namespace mx::api {

inline http::Request get_state_request(const std::string& room_id, const std::string& type, const std::string& key) {
  return make("GET", client_path({"rooms", room_id, "state", type, key}));
}
// The answer carries the new state event's id (read it with event_id_of).
inline http::Request put_state_request(const std::string& room_id, const std::string& type, const std::string& key, const json& content) {
  return make("PUT", client_path({"rooms", room_id, "state", type, key}), content);
}

}  // namespace mx::api
