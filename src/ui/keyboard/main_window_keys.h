// Enter, Tab, Up and Down in the main window: the open list that takes them (the quick switcher's
// candidates), else the composer, else plain focus movement. Handlers on the root state; each
// says whether it used the key.
#pragma once

#include <cstddef>

#include "ui/app/root_update.h"

namespace tovren::ui {

// One step through a list of n entries from s, wrapping at both ends; n must be at least 1.
std::size_t wrap_selection(std::size_t s, std::size_t n, bool up);

// Enter: opens the highlighted conversation of an open quick switcher.
bool handle_enter_key(RootUpdate& u, bool secondary);
// Up and Down: move the quick switcher's highlight (an empty list still takes the key).
bool handle_up_key(RootUpdate& u);
bool handle_down_key(RootUpdate& u);

}  // namespace tovren::ui
