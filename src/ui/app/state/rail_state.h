// The space rail's slice of the root state: the release check's answer and
// the rail's floating label (the only memory of which item the pointer is on).
#pragma once

#include <optional>
#include <string>

namespace tovren::ui {

// The item the pointer is on: its hover id, its label and the label's place in the rail.
struct RailTooltip {
  std::string item_id;
  std::string label;
  float y = 0;
};

struct RailState {
  bool update_available = false;  // the rail shows its update button
  std::optional<RailTooltip> tooltip;
};

}  // namespace tovren::ui
