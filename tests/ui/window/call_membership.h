#pragma once
// A user's call membership in a room as the test homeserver holds it, and the same state event
// written for a caller whose media come from an rtc-node peer.

#include <nlohmann/json.hpp>

#include <string>

#include "test_homeserver.h"

namespace tovren::testing {

inline constexpr const char* member_type = "org.matrix.msc3401.call.member";

inline std::string membership_path(const TestUser& user, const std::string& device_id, const std::string& room) {
  return "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/" + member_type + "/" +
         TestHomeserver::encode("_" + user.user_id + "_" + device_id + "_m.call");
}

// The content of the user's call membership in the room for `device_id` ({} when withdrawn).
inline nlohmann::json own_membership(TestHomeserver& hs, const TestUser& user, const std::string& device_id,
                                     const std::string& room) {
  HttpResult got = hs.request("GET", membership_path(user, device_id, room), nullptr, user.access_token);
  return got.status == 200 ? got.body : nlohmann::json::object();
}

// Publishes (a focus URL given) or withdraws (none) the user's membership for `device_id`; the
// state event's id.
inline std::string set_membership(TestHomeserver& hs, const TestUser& user, const std::string& device_id,
                                  const std::string& room, const std::string& focus_url) {
  nlohmann::json content = nlohmann::json::object();
  if (!focus_url.empty())
    content = {{"application", "m.call"}, {"call_id", ""}, {"device_id", device_id}, {"scope", "m.room"},
               {"foci_active", {{{"type", "livekit"}, {"livekit_service_url", focus_url}}}}};
  HttpResult put = hs.request("PUT", membership_path(user, device_id, room), content, user.access_token);
  return put.body.value("event_id", "");
}

}  // namespace tovren::testing
