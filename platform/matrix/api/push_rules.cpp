/*
 * Builds the PUT that switches one global push rule on or off without sending the rule's content.
 */
#include "mx/api/push_rules.h"

namespace mx::api {

http::Request set_push_rule_enabled_request(const std::string& kind, const std::string& rule_id, bool enabled) {
  json body = json::object();
  body["enabled"] = enabled;
  return make("PUT", client_path({"pushrules", "global", kind, rule_id, "enabled"}), body);
}

}  // namespace mx::api
