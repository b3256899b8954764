/*
 * Gives Enter, Up and Down to the quick switcher while its layer is open; otherwise the handlers
 * return false and change nothing.
 */
#include "ui/keyboard/main_window_keys.h"

#include "ui/quick_switch/quick_switch_handlers.h"

namespace tovren::ui {

std::size_t wrap_selection(std::size_t s, std::size_t n, bool up) {
  // An s past the end is accepted too: with n = 3, up from 0 or 7 gives 2, and down from 2 gives
  // 0.
  if (up) return s == 0 || s >= n ? n - 1 : s - 1;
  return (s + 1) % n;
}

namespace {

bool step_quick_switch(RootUpdate& u, bool up) {
  if (!u.state.layers.quick_switcher) return false;
  QuickSwitchState& q = u.state.quick_switch;
  if (!q.results.empty()) q.highlighted = wrap_selection(q.highlighted, q.results.size(), up);
  return true;
}

}  // namespace

bool handle_enter_key(RootUpdate& u, bool) {
  if (!u.state.layers.quick_switcher) return false;
  quick_switch::activate_quick_switch_entry(u, u.state.quick_switch.highlighted);
  return true;
}

bool handle_up_key(RootUpdate& u) { return step_quick_switch(u, true); }
bool handle_down_key(RootUpdate& u) { return step_quick_switch(u, false); }

}  // namespace tovren::ui
