/*
 * Stateless text building: join rules are matched exactly, with the most closed label as the
 * fallback.
 */
#include "ui/rail/space_texts.h"

namespace tovren::ui {

std::string join_rule_label(std::string_view join_rule) {
  if (join_rule == "public") return "Public";
  if (join_rule == "knock") return "Ask to Join";
  if (join_rule == "restricted") return "Space Members";
  if (join_rule == "knock_restricted") return "Ask to Join (Space)";
  return "Invite Only";
}

std::string space_alias_for_user(std::string_view address_name, std::string_view user_id) {
  // Stops at the first colon: "@u:host:8448" yields "host:8448". Without a colon the server is
  // empty and the alias ends in ":".
  const auto colon = user_id.find(':');
  const std::string_view server = colon == std::string_view::npos ? std::string_view() : user_id.substr(colon + 1);
  std::string alias = "#";
  alias.append(address_name).append(":").append(server);
  return alias;
}

}  // namespace tovren::ui
