// The space rail's slice of the root state: the open space menu and the release check's answer.
#pragma once

#include <optional>
#include <string>

namespace tovren::ui {

struct OpenSpaceMenu {
  std::string space_id;
  double x = 0, y = 0;
};

struct RailState {
  std::optional<OpenSpaceMenu> open_space_menu;
  bool update_available = false;  // the rail shows its update button
};

}  // namespace tovren::ui
