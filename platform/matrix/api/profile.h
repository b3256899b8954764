// Profiles: a user's display name and avatar, and setting one's own.
#pragma once

#include <string>

#include "mx/api/request.h"

namespace mx::api {

inline http::Request profile_request(const std::string& user_id) { return make("GET", client_path({"profile", user_id})); }
// `field`: "displayname" or "avatar_url".
http::Request set_profile_field_request(const std::string& user_id, const char* field, const json& value);

struct Profile {
  std::string displayname;
  std::string avatar_url;
  bool operator==(const Profile&) const = default;
};
Profile parse_profile(const json& answer);

}  // namespace mx::api
