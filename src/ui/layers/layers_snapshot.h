// What the window frame draws around the regions: which main view shows, the topmost layer and
// the window's one status line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/app/root_state.h"
#include "ui/layers/room_details.h"
#include "ui/layers/window_screen.h"

namespace tovren::ui {

struct LayersSnapshot {
  Screens::Kind screen = Screens::Kind::SignIn;
  MainView main_view = MainView::Home;
  std::string topmost_layer;  // empty: no layer is open
  std::string status_text;    // drawn while non-empty, signed in or not
  std::uint8_t loading_phase = 0;
  std::vector<std::string> closing_layers;  // the layers playing their exit animation
  RoomDetailsSnapshot room_details;

  bool operator==(const LayersSnapshot&) const = default;
};

}  // namespace tovren::ui
