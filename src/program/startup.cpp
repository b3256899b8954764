#include "program/startup.h"

#include <algorithm>
#include <cstring>

namespace tovren {

CommandLine scan_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  for (int i = 0; i < argc; ++i) {
    if (!argv[i]) continue;
    std::string_view arg(argv[i]);
    if (arg == "--licenses") cl.licenses = true;
    if (arg == "--demo") cl.demo = true;
  }
  return cl;
}

namespace {

// Centred on the display, at most `width` x `height` and at least 1 x 1, the display less its
// margins; the minimum size is the smaller, per axis, of that size and the caps.
WindowBounds centred_bounds(std::optional<Rect> display, float width, float height, float min_cap_width, float min_cap_height) {
  WindowBounds b;
  if (!display) {
    b.width = width;
    b.height = height;
  } else {
    b.width = std::min(std::max(display->width - display_margin_width, 1.0f), width);
    b.height = std::min(std::max(display->height - display_margin_height, 1.0f), height);
    b.x = display->x + display->width / 2 - b.width / 2;
    b.y = display->y + display->height / 2 - b.height / 2;
  }
  b.min_width = std::min(b.width, min_cap_width);
  b.min_height = std::min(b.height, min_cap_height);
  return b;
}

}  // namespace

WindowBounds initial_window_bounds(std::optional<Rect> display) {
  return centred_bounds(display, default_window_width, default_window_height, minimum_size_cap_width, minimum_size_cap_height);
}

WindowBounds call_viewer_window_bounds(std::optional<Rect> display) {
  return centred_bounds(display, call_viewer_width, call_viewer_height, call_viewer_minimum_cap_width,
                        call_viewer_minimum_cap_height);
}

}  // namespace tovren
