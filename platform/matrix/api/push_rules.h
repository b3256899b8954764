// Push rules of the global rule set: reading all, adding or replacing one and deleting one.
#pragma once

#include <string>

#include "mx/api/request.h"

namespace mx::api {

inline http::Request push_rules_request() { return make("GET", "/_matrix/client/v3/pushrules/"); }
// `kind`: "override", "content", "room", "sender" or "underride".
inline http::Request put_push_rule_request(const std::string& kind, const std::string& rule_id, const json& body) {
  return make("PUT", client_path({"pushrules", "global", kind, rule_id}), body);
}
inline http::Request delete_push_rule_request(const std::string& kind, const std::string& rule_id) {
  return make("DELETE", client_path({"pushrules", "global", kind, rule_id}));
}

}  // namespace mx::api
