/*
 * Startup helpers that scan the command line for two flags, place the first window on the display
 * and open the website through the desktop.
 */
#include "startup.h"

#include <QDesktopServices>
#include <QUrl>

#include <tovren/build_config.h>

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

WindowBounds initial_window_bounds(std::optional<Rect> display) {
  WindowBounds b;
  if (!display) {
    b.width = default_window_width;
    b.height = default_window_height;
  } else {
    // The floor of 1 keeps the size positive on a display smaller than the margin.
    b.width = std::min(std::max(display->width - display_margin_width, 1.0f), default_window_width);
    b.height = std::min(std::max(display->height - display_margin_height, 1.0f), default_window_height);
    // Centres the window: a display at x 100 and 1000 wide with a window 800 wide gives 100 + 500
    // - 400 = 200.
    b.x = display->x + display->width / 2 - b.width / 2;
    b.y = display->y + display->height / 2 - b.height / 2;
  }
  // The minimum never exceeds the opening size, even on a small display.
  b.min_width = std::min(b.width, minimum_size_cap_width);
  b.min_height = std::min(b.height, minimum_size_cap_height);
  return b;
}

void open_website() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(build::website_url))); }

}  // namespace tovren
