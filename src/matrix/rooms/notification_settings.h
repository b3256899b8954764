// The account's notification settings as the room summaries read them, from the "m.push_rules"
// account data: a room's own mode (an override rule that silences the room, or a room rule that
// notifies for every message or only for mentions) and the default mode for a kind of room (the
// underride rules for one-to-one and group rooms, encrypted or not).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/records.h"

namespace tovren::matrix {

class NotificationSettings {
 public:
  NotificationSettings() = default;  // an empty rule set
  explicit NotificationSettings(nlohmann::json push_rules) : rules_(std::move(push_rules)) {}

  // The mode the user chose for the room, or nothing when it follows the default.
  [[nodiscard]] std::optional<NotificationLevel> user_defined_mode(const std::string& room_id) const;
  // The mode a room of that kind gets without a choice of its own.
  [[nodiscard]] NotificationLevel default_mode(bool encrypted, bool one_to_one) const;

 private:
  [[nodiscard]] const nlohmann::json* rule_list(const char* kind) const;
  nlohmann::json rules_;
};

}  // namespace tovren::matrix
