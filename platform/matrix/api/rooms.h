// Rooms: creation, joining, leaving, membership changes, the member list and the space
// hierarchy. This header also brings in every other area of the API, for the
// callers that use it as the one header of the request builders.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mx/api/account_data.h"
#include "mx/api/devices.h"
#include "mx/api/directory.h"
#include "mx/api/keys.h"
#include "mx/api/media.h"
#include "mx/api/messages.h"
#include "mx/api/profile.h"
#include "mx/api/push_rules.h"
#include "mx/api/relations.h"
#include "mx/api/request.h"
#include "mx/api/state.h"

namespace mx::api {

inline http::Request create_room_request(const json& body) { return make("POST", client_path({"createRoom"}), body); }
// Through the given servers, in order: sent as both "via" and the older "server_name".
http::Request join_request(const std::string& room_id_or_alias, const std::vector<std::string>& via = {});
inline http::Request leave_request(const std::string& room_id) { return make("POST", client_path({"rooms", room_id, "leave"}), json::object()); }
// `action`: "invite", "kick", "ban" or "unban".
http::Request membership_request(const std::string& room_id, const char* action, const std::string& user_id, const std::string& reason);
// `at`: a sync token; the members as of that point of the room's history.
http::Request members_request(const std::string& room_id, const std::optional<std::string>& at = std::nullopt);
http::Request hierarchy_request(const std::string& room_id, const std::optional<std::string>& from, int limit);

// The "m.room.member" state events of a members answer.
std::vector<json> parse_members(json&& answer);

struct HierarchyPage {
  std::vector<json> rooms;  // each a room's summary with its "children_state"
  std::optional<std::string> next_batch;
};
HierarchyPage parse_hierarchy(json&& answer);

}  // namespace mx::api
