// Texts about spaces and their rooms: the label of a join rule, and the published address of a
// new space from the name the user typed.
#pragma once

#include <string>
#include <string_view>

namespace tovren::ui {

// "Public", "Ask to Join", "Space Members", "Ask to Join (Space)"; anything else (also "invite",
// an empty text and other letter cases) is "Invite Only".
std::string join_rule_label(std::string_view join_rule);

// "#" + the name unchanged + ":" + the server name of the user id (everything after its first
// colon, a port included). Neither trimmed nor checked: the caller validates the alias.
std::string space_alias_for_user(std::string_view address_name, std::string_view user_id);

}  // namespace tovren::ui
