/*
 * Checks two decisions made at program start: which flags the command line sets, and where a
 * window opens on a given display. Both are computed from plain values, so no window or display is
 * needed.
 */
#include "program/startup.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovren {
namespace {

// The vector has no closing null pointer, so the scan has to stop by the count.
CommandLine scan(std::vector<const char*> args) { return scan_command_line(static_cast<int>(args.size()), args.data()); }

TEST(CommandLine, FlagsCountOnlyAsExactWholeArguments) {
  struct Case {
    std::vector<const char*> args;
    // The licenses flag comes first, then the demo flag.
    CommandLine expected;
  } cases[] = {
      {{"tovren"}, {false, false}},
      {{"tovren", "--licenses"}, {true, false}},
      {{"--licenses", "tovren"}, {true, false}},  // the program name position counts too
      {{"tovren", "--demo", "--licenses"}, {true, true}},
      {{"tovren", "--x", "--demo", "-v"}, {false, true}},
      {{"tovren", "--demo", "--demo"}, {false, true}},
      {{"tovren", "--Demo"}, {false, false}},
      {{"tovren", "--demo=1"}, {false, false}},
      {{"tovren", "-licenses", "--LICENSES", "--licenses=x"}, {false, false}},
      {{"tovren", "\xff--demo"}, {false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.args), c.expected) << c.args.size();
}

// Each axis takes the preferred size or the display less a margin of 32 across and 64 down,
// whichever is smaller, but at least 1. On 1280x800 that gives 1248x736 at (16, 32). The minimum
// is capped by the resulting size, and without a display there is no position.
TEST(WindowBounds, CentredCappedAndClampedPerAxis) {
  struct Case {
    std::optional<Rect> display;
    WindowBounds expected;
  } cases[] = {
      {Rect{0, 0, 1920, 1080}, {300.f, 130.f, 1320, 820, 800, 560}},
      {Rect{0, 0, 1280, 800}, {16.f, 32.f, 1248, 736, 800, 560}},
      {Rect{1920, 0, 1000, 600}, {1936.f, 32.f, 968, 536, 800, 536}},
      {Rect{0, 0, 20, 40}, {9.5f, 19.5f, 1, 1, 1, 1}},
      {std::nullopt, {std::nullopt, std::nullopt, 1320, 820, 800, 560}},
  };
  for (const auto& c : cases) EXPECT_EQ(initial_window_bounds(c.display), c.expected);
}

// The pop-out call viewer's window on large, middling and small displays, and without one.
TEST(WindowBounds, TheCallViewerIsAtMost960By640AndItsMinimumNeverExceedsItsSize) {
  struct Case {
    std::optional<Rect> display;
    WindowBounds expected;
  } cases[] = {
      {Rect{0, 0, 1920, 1080}, {480.f, 220.f, 960, 640, 400, 320}},
      {Rect{0, 0, 900, 600}, {16.f, 32.f, 868, 536, 400, 320}},
      {Rect{0, 0, 380, 300}, {16.f, 32.f, 348, 236, 348, 236}},
      {Rect{1920, 100, 1000, 700}, {1940.f, 132.f, 960, 636, 400, 320}},
      {std::nullopt, {std::nullopt, std::nullopt, 960, 640, 400, 320}},
  };
  for (const auto& c : cases) EXPECT_EQ(call_viewer_window_bounds(c.display), c.expected);
}

}  // namespace
}  // namespace tovren
