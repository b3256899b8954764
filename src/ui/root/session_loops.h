// The loops a signed-in session runs while the window holds it: the sync loop and its status
// reports, the session refresh loop that brings the room list, the open room's messages and the
// notices into the root, the wake loop and the encryption status load.
#pragma once

#include "ui/app/root_update.h"

namespace tovren::ui {

// Starts the loops of the root's current session (state.session), replacing any earlier ones.
void start_session_loops(RootUpdate& update);
// Stops the loops of whatever session the root holds (sign-out, switch, forget, soft logout).
void stop_session_loops(RootState& state);

}  // namespace tovren::ui
