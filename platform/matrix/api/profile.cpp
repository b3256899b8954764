/*
 * Sets one profile field, whose name serves as both last path segment and sole body key, and reads
 * a profile's two strings.
 */
#include "mx/api/profile.h"

#include "mx/events/events.h"

namespace mx::api {

http::Request set_profile_field_request(const std::string& user_id, const char* field, const json& value) {
  json body = json::object();
  body[field] = value;
  return make("PUT", client_path({"profile", user_id, field}), body);
}

Profile parse_profile(const json& answer) { return Profile{json_string(answer, "displayname"), json_string(answer, "avatar_url")}; }

}  // namespace mx::api
