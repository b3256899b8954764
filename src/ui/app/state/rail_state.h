// The space rail's slice of the root state: the open space menu, the release check's answer and
// the rail's floating label (the only memory of which item the pointer is on).
#pragma once

#include <optional>
#include <string>

namespace tovren::ui {

struct OpenSpaceMenu {
  std::string space_id;
  double x = 0, y = 0;
};

// The item the pointer is on: its hover id, its label and the label's place in the rail.
struct RailTooltip {
  std::string item_id;
  std::string label;
  float y = 0;
};

struct RailState {
  std::optional<OpenSpaceMenu> open_space_menu;
  bool update_available = false;  // the rail shows its update button
  std::optional<RailTooltip> tooltip;
};

}  // namespace tovren::ui
