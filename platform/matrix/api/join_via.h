// Joining a room through named servers.
#pragma once

#include <string>
#include <vector>

#include "mx/api/request.h"

namespace mx::api {

// POST /join/{room id or alias} through the given servers, in order: sent as both "via" and the
// older "server_name".
http::Request join_via_request(const std::string& room_id_or_alias, const std::vector<std::string>& via);

}  // namespace mx::api
