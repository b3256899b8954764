// Account data, global and per room. A read answers the content itself.
#pragma once

#include <string>

#include "mx/api/request.h"

namespace mx::api {

// In Matrix a PUT replaces the whole content of this type, so a caller changing one key must send
// the others along. `user_id` must be the account that the access token belongs to.
inline http::Request put_account_data_request(const std::string& user_id, const std::string& type, const json& content) {
  return make("PUT", client_path({"user", user_id, "account_data", type}), content);
}
inline http::Request get_account_data_request(const std::string& user_id, const std::string& type) {
  return make("GET", client_path({"user", user_id, "account_data", type}));
}
// Type "m.tag" gives the segments user, {user_id}, rooms, {room_id}, account_data, m.tag.
inline http::Request put_room_account_data_request(const std::string& user_id, const std::string& room_id, const std::string& type,
                                                   const json& content) {
  return make("PUT", client_path({"user", user_id, "rooms", room_id, "account_data", type}), content);
}

}  // namespace mx::api
