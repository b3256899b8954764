// The invitations' slice of the root state: the one invitation being answered and the last
// answer's failure.
#pragma once

#include <optional>
#include <string>

namespace tovren::ui {

struct InvitesState {
  std::optional<std::string> answering;  // room id; at most one answer runs at a time
  std::optional<std::string> error;      // shown above the cards until the next answer
};

}  // namespace tovren::ui
