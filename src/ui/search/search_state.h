// The message search panel's slice of the root state that the window frame needs: whether the
// panel is open, its width and the drag of its splitter.
#pragma once

namespace tovren::ui {

struct SearchPanelResize {
  bool dragging = false;
  float start_x = 0;      // the pointer's x at the press
  float start_width = 0;  // the panel's width at the press
};

struct SearchPanelState {
  bool open = false;
  float width = 360;  // logical pixels
  SearchPanelResize resize;
};

}  // namespace tovren::ui
