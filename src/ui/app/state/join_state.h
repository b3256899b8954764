// The "Join with Address" dialog's slice of the root state (the dialog is the space dialog's
// join mode; whether it is open is that layer's mode).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tovren::ui {

struct JoinDialogState {
  bool busy = false;                  // a join runs; the dialog then stays open
  std::optional<std::string> error;   // shown in the dialog until the next submit, close or opening
  std::uint64_t generation = 0;       // raised at every opening
};

}  // namespace tovren::ui
