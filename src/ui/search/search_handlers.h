// The message search panel's frame handlers: the drag of the splitter at its left edge.
#pragma once

#include "ui/root/root_update.h"

namespace tovren::ui::search {

// The width limits for a window width: 360 up to (window - 720), the upper limit kept in 360..640.
float search_panel_max_width(float window_width);

// A left press on "resize-search-sidebar" (the view stops the event): starts the drag while the
// panel is open.
void start_search_panel_resize(RootUpdate& u, float pointer_x);
// A move anywhere over the window: without the left button held the drag ends; while dragging,
// moving left widens the panel within the limits.
void drag_search_panel_resize(RootUpdate& u, float pointer_x, bool left_held, float window_width);
// A release anywhere over the window.
void end_search_panel_resize(RootUpdate& u);

}  // namespace tovren::ui::search
