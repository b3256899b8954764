// A signed-in session's start on the window side and its stop: the start-up load, the encryption
// status, the drafts, and the loops the root runs for it (session_loops in root/).
#pragma once

#include "ui/app/root_update.h"

namespace tovren::ui {

// Starts the loops of the root's current session (state.session), replacing any earlier ones.
void start_session_loops(RootUpdate& update);
// Stops the loops of whatever session the root holds (sign-out, switch, forget, soft logout).
void stop_session_loops(RootState& state);

}  // namespace tovren::ui
