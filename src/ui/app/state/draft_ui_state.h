// The root state of the draft background work: the number of the newest debounced drafts save (an
// older one that wakes up finds a newer number and does not write).
#pragma once

#include <cstdint>

namespace tovren::ui {

struct DraftUiState {
  std::uint64_t save_generation = 0;
};

}  // namespace tovren::ui
