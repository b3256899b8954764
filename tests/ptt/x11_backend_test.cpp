// The X11 key grab on the test's X server, pressed with xdotool as a user's keyboard would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ptt/x11_backend.h"
#include "ptt_fixtures.h"

namespace tovren::ptt {
namespace {

using testing::take_actions;
using testing::take_rest;

constexpr auto kX11Press = PttAction::Press;
constexpr auto kX11Release = PttAction::Release;

// A failed command is recorded as a failure but ends only this helper, so the calling test goes on
// with its next step.
void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

TEST(X11Hotkeys, BindingsBecomeHotkeysOrNameTheirBadToken) {
  // A lone CTRL needs two grabs, one for each side, and mouse bindings are left out without an
  // error. Six bindings therefore give five hotkeys.
  auto hotkeys = x11_hotkeys_for_bindings({"CTRL", "CTRL + SHIFT + F8", "MOUSE4", "ctrl + mouse5", "a", "ARROWUP"});
  ASSERT_TRUE(hotkeys);
  const unsigned ctrl_shift = unsigned(HotkeyModifier::Control) | unsigned(HotkeyModifier::Shift);
  EXPECT_EQ(*hotkeys, (std::vector<Hotkey>{{0, "Control_L"}, {0, "Control_R"}, {ctrl_shift, "F8"}, {0, "a"}, {0, "Up"}}));
  struct Case {
    std::string binding, cause;
  };
  // CTRL is accepted alone but not as the main key behind another modifier. UP is refused although
  // ARROWUP is accepted, and F13 is refused here while direct input takes it.
  const Case cases[] = {
      {"SHIFT + CTRL", "unsupported global hotkey key 'CTRL'"}, {"UP", "unsupported global hotkey key 'UP'"},
      {"CAPSLOCK", "unsupported global hotkey key 'CAPSLOCK'"}, {"F13", "unsupported global hotkey key 'F13'"},
      {"FN + A", "unsupported modifier 'FN'"},
  };
  for (const Case& c : cases) {
    // F8 is valid by itself, so each row also shows that one bad binding refuses the whole list.
    auto bad = x11_hotkeys_for_bindings({"F8", c.binding});
    ASSERT_FALSE(bad) << c.binding;
    EXPECT_EQ(bad.error().text, "invalid binding '" + c.binding + "'");
    EXPECT_EQ(bad.error().causes, std::vector<std::string>{c.cause});
  }
  // Leaving out mouse bindings is fine while a keyboard binding remains, but a start with nothing
  // to grab is an error.
  auto mice = start_x11_push_to_talk({"MOUSE4", "MOUSE5"}, {}, new_stop_flag());
  ASSERT_FALSE(mice);
  EXPECT_EQ(mice.error().text, "no keyboard bindings configured (mouse buttons need the evdev backend)");
}

// The backend counts held bindings, not keys: with F7 and F8 both down, letting go of F7 sends
// nothing and letting go of F8 sends the one Release.
TEST(X11Backend, GrabbedKeysPressAndTwoHeldBindingsReleaseOnTheLast) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
  struct Case {
    const char* name;
    std::vector<std::string> bindings;
    std::vector<std::string> steps;  // xdotool commands
    std::vector<PttAction> expected;
  };
  const Case cases[] = {
      {"one key", {"F8"}, {"keydown F8", "keyup F8"}, {kX11Press, kX11Release}},
      {"with modifiers", {"CTRL + SHIFT + F8"}, {"keydown ctrl+shift+F8", "keyup F8", "keyup ctrl+shift"}, {kX11Press, kX11Release}},
      {"modifiers let go first", {"CTRL + F8"}, {"keydown ctrl+F8", "keyup ctrl", "keyup F8"}, {kX11Press, kX11Release}},
      {"two bindings held together", {"F7", "F8"}, {"keydown F7", "keydown F8", "keyup F7", "keyup F8"}, {kX11Press, kX11Release}},
      {"a modifier alone", {"CTRL"}, {"keydown Control_R", "keyup Control_R"}, {kX11Press, kX11Release}},
      {"the key without its modifiers", {"CTRL + F8"}, {"keydown F8", "keyup F8"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PttEventReceiver events;
    StopFlag stop = new_stop_flag();
    ASSERT_TRUE(start_x11_push_to_talk(c.bindings, events.sender(), stop));
    // Each command is a separate program that finishes before the next starts, so a key stays down
    // between its keydown and keyup steps.
    for (const auto& step : c.steps) xdotool(step);
    // Surplus events are collected as well, so a second Press for the second held binding would
    // fail the comparison.
    auto got = take_actions(events, c.expected.size());
    auto rest = take_rest(events, std::chrono::milliseconds(200));
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, c.expected);
    stop->store(true);
    // The worker lets go of its grabs when stopped: the same keys can be grabbed again.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // Grabs F8 once more after the last case, which used it too, to show that its worker left no
  // grab behind.
  PttEventReceiver again;
  StopFlag stop = new_stop_flag();
  EXPECT_TRUE(start_x11_push_to_talk({"F8"}, again.sender(), stop));
  stop->store(true);
}

TEST(X11Backend, WithoutADisplayTheManagerIsUnavailable) {
  // No X server has this display number, so opening the display fails. This test needs no server
  // and therefore does not skip.
  testing::ScopedEnv display("DISPLAY", ":999999");
  auto started = start_x11_push_to_talk({"F8"}, {}, new_stop_flag());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text, "hotkey manager unavailable");
}

}  // namespace
}  // namespace tovren::ptt
