// Events of the root's own element ("tovren-root") that no family owns.
#pragma once

#include "ui/app/root_update.h"

namespace tovren::ui {

// A click anywhere in the window closes the transient menus that are open (the sidebar's scope and
// room menus, a space's menu in the rail). Returns whether one was open.
bool close_transient_menus(RootUpdate& u);

}  // namespace tovren::ui
