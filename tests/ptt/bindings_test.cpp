// Binding texts as every push-to-talk source reads them, and the desktop-session tests.
#include <gtest/gtest.h>

#include "ptt/ptt_bindings.h"
#include "ptt_fixtures.h"

namespace tovren::ptt {
namespace {

using testing::ScopedEnv;

// The last token is the main key and the ones before it are modifiers, so "A + " yields modifier A
// and an empty main key instead of dropping the trailing part.
TEST(PttBindings, SplittingTrimsUpperCasesAndKeepsEmptyTokens) {
  struct Case {
    std::string binding;
    std::vector<std::string> modifiers;
    std::string main;
  };
  const Case cases[] = {
      {"ctrl + shift + f8", {"CTRL", "SHIFT"}, "F8"},
      {"CTRL+A", {}, "CTRL+A"},  // no separator: one token
      {"", {}, ""},
      {"A + ", {"A"}, ""},
      {"  alt  + space ", {"ALT"}, "SPACE"},
      {"straße", {}, "STRASSE"},  // full Unicode upper-casing
  };
  for (const Case& c : cases) {
    BindingTokens t = split_binding_tokens(c.binding);
    EXPECT_EQ(t.modifiers, c.modifiers) << c.binding;
    EXPECT_EQ(t.main, c.main) << c.binding;
  }
}

// The main key alone decides: "ctrl + mouse4" is a mouse binding, while "MOUSE4 + A" is not, since
// its main key is A. A bare MOUSE without a number counts too.
TEST(PttBindings, MouseBindingsAndPortalTriggers) {
  EXPECT_TRUE(is_mouse_binding("ctrl + mouse4"));
  EXPECT_TRUE(is_mouse_binding("MOUSE"));
  EXPECT_FALSE(is_mouse_binding("MOUSE4 + A"));
  struct Case {
    std::string binding, trigger;
  };
  const Case cases[] = {
      {"CTRL + SHIFT + F8", "<Ctrl><Shift>f8"}, {"ALT + SPACE", "<Alt>space"}, {"CMD", "Super_L"},
      {"CTRL", "Control_L"},                    {"F8", "f8"},                  {"RIGHTCTRL", "rightctrl"},
      {"FN + A", "a"},                          {"CTRL + ALT", "<Ctrl>alt"},
  };
  // Modifiers before the main key become bracketed names and the main key is lower-cased. A lone
  // CTRL or CMD becomes a key name such as Control_L, but ALT as the main key of "CTRL + ALT"
  // stays plain alt. FN leaves no trace in the trigger.
  for (const Case& c : cases) EXPECT_EQ(binding_to_portal_trigger(c.binding), c.trigger) << c.binding;
  // Mouse bindings are skipped and the rest keep their order.
  EXPECT_EQ(portal_triggers_for_bindings({"MOUSE4", "F8", "CTRL + K"}), (std::vector<std::string>{"f8", "<Ctrl>k"}));
  EXPECT_TRUE(portal_triggers_for_bindings({"MOUSE4", "MOUSE5"}).empty());
  // An empty keyboard binding hides every binding after it.
  EXPECT_EQ(portal_triggers_for_bindings({"F8", "", "F9"}), (std::vector<std::string>{"f8"}));
}

// In a row, nullopt removes the variable, which differs from setting it to an empty string.
TEST(PttBindings, WaylandNiriAndFlatpakComeFromTheEnvironment) {
  struct Case {
    std::optional<std::string> wayland_display, session_type, desktop;
    bool wayland, niri;
  };
  const Case cases[] = {
      {"wayland-0", std::nullopt, std::nullopt, false, false},  // no session type: not Wayland
      {"wayland-0", "X11", std::nullopt, true, false},         // the comparison with "x11" is exact
      {"wayland-0", "x11", std::nullopt, false, false},
      {"", "wayland", "GNOME:Niri", true, true},               // set though empty
      {std::nullopt, "wayland", "niri-session", false, false},
      {"wayland-0", "wayland", "sway:NIRI", true, true},
  };
  for (const Case& c : cases) {
    // These live for one row, so a row neither sees the values of the row before nor those of the
    // desktop running the tests.
    ScopedEnv display("WAYLAND_DISPLAY", c.wayland_display), type("XDG_SESSION_TYPE", c.session_type),
        desktop("XDG_CURRENT_DESKTOP", c.desktop);
    EXPECT_EQ(is_wayland_session(), c.wayland) << c.session_type.value_or("(unset)");
    // GNOME:Niri and sway:NIRI both match, so letter case is ignored and the name need not come
    // first in the colon-separated list.
    EXPECT_EQ(is_niri_desktop(), c.niri) << c.desktop.value_or("(unset)");
  }
  {
    // Presence decides, not content: an empty id still means a Flatpak session.
    ScopedEnv flatpak("FLATPAK_ID", "");
    EXPECT_TRUE(is_flatpak_session());
  }
  ScopedEnv none("FLATPAK_ID", std::nullopt);
  EXPECT_FALSE(is_flatpak_session());
}

TEST(PttBindings, AReleasedHandleSetsItsFlagAndAHandedOnFlagIsLeftToItsNewOwner) {
  StopFlag flag = new_stop_flag();
  { PttBackendHandle handle(flag); }
  EXPECT_TRUE(flag->load());
  StopFlag kept = new_stop_flag();
  {
    // The handle shares this flag with the test. After take_flag its destructor has nothing to
    // set, and dropping the taken flag does not raise it either.
    PttBackendHandle handle(kept);
    StopFlag taken = handle.take_flag();
  }
  EXPECT_FALSE(kept->load());
}

}  // namespace
}  // namespace tovren::ptt
