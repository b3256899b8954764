// The main window's activation: the root remembers it, and a push-to-talk held by a key is let go
// when the window loses the keyboard, whatever key release it then misses.
#pragma once

#include "call/call_controller.h"
#include "ui/app/root_access.h"
#include "ui/app/root_update.h"

namespace tovren::ui {

void apply_window_activation(RootUpdate& u, bool active, const CallSnapshot& call);

// Follows the root's window from now on.
void watch_window_activation(RootAccess& root);

}  // namespace tovren::ui
