// The command line and the main window's initial bounds.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace tovren {

struct CommandLine {
  bool licenses = false;  // "--licenses": print the licence page and return
  bool demo = false;      // "--demo": start with the demo workspace
  bool operator==(const CommandLine&) const = default;
};

// Both flags count only as exact, whole arguments, anywhere in the list (the program name included).
CommandLine scan_command_line(int argc, const char* const* argv);

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct WindowBounds {
  std::optional<float> x, y;  // none: the platform centres the window itself
  float width = 0, height = 0;
  float min_width = 0, min_height = 0;
  bool operator==(const WindowBounds&) const = default;
};

inline constexpr float default_window_width = 1320, default_window_height = 820;
inline constexpr float display_margin_width = 32, display_margin_height = 64;
inline constexpr float minimum_size_cap_width = 800, minimum_size_cap_height = 560;

// Centred on the primary display, at most 1320 x 820 and at least 1 x 1; the minimum size is the
// smaller, per axis, of that size and 800 x 560.
WindowBounds initial_window_bounds(std::optional<Rect> primary_display);

// The pop-out call viewer's window: the same rule with 960 x 640 and 400 x 320.
inline constexpr float call_viewer_width = 960, call_viewer_height = 640;
inline constexpr float call_viewer_minimum_cap_width = 400, call_viewer_minimum_cap_height = 320;
WindowBounds call_viewer_window_bounds(std::optional<Rect> primary_display);

}  // namespace tovren
