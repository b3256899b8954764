// Writing a room's notification mode into the account's push rules: All is a room rule that
// notifies, Mentions a room rule that does not, Off an override rule matching the room's events
// without notifying, and no mode none of the room's own rules. The room's other own rules go.
#pragma once

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

struct PushRuleRef {
  std::string kind;  // "override", "room" or "underride"
  std::string rule_id;
  bool operator==(const PushRuleRef&) const = default;
};

// The account's own rules that are specific to the room in the rule set (the "m.push_rules"
// content or the answer of GET /pushrules/): override and underride rules named after the room or
// matching its events by room id, and its room rule. The server's predefined rules never count.
std::vector<PushRuleRef> room_specific_rules(const nlohmann::json& push_rules, const std::string& room_id);

// The rule that a mode leaves for the room, with its body; none for the default.
std::optional<std::pair<PushRuleRef, nlohmann::json>> rule_for_mode(const std::string& room_id,
                                                                    std::optional<NotificationLevel> mode);

// The change against the server's current rules; sends nothing when they already say the same.
QCoro::Task<Status> set_room_notification_mode_request(ClientPtr client, std::string room_id,
                                                       std::optional<NotificationLevel> mode);
// The request within 30 seconds ("notification setting timed out; try again").
QCoro::Task<Status> set_room_notification_mode_task(ClientPtr client, std::string room_id,
                                                    std::optional<NotificationLevel> mode);
QCoro::Task<Status> set_room_notification_mode(SessionPtr session, std::string room_id,
                                               std::optional<NotificationLevel> mode);

}  // namespace tovren::matrix
