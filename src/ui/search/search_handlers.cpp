#include "ui/search/search_handlers.h"

#include <algorithm>

namespace tovren::ui::search {

float search_panel_max_width(float window_width) { return std::clamp(window_width - 720.0f, 360.0f, 640.0f); }

void start_search_panel_resize(RootUpdate& u, float pointer_x) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  panel.resize = {true, pointer_x, panel.width};
}

void drag_search_panel_resize(RootUpdate& u, float pointer_x, bool left_held, float window_width) {
  SearchPanelState& panel = u.state.search_panel;
  if (!left_held) {
    panel.resize.dragging = false;
    return;
  }
  if (!panel.resize.dragging || !panel.open) return;
  float wanted = panel.resize.start_width + panel.resize.start_x - pointer_x;
  panel.width = std::clamp(wanted, 360.0f, search_panel_max_width(window_width));
}

void end_search_panel_resize(RootUpdate& u) { u.state.search_panel.resize.dragging = false; }

}  // namespace tovren::ui::search
