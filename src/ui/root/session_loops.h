// The loops a signed-in session runs while the window holds it: the sync loop and its status
// reports, the session refresh loop that brings the room list, the open room's messages and the
// notices into the root, the token save, the call watch and the call maintenance.
#pragma once

#include "ui/session_port/session_port.h"

namespace tovren::ui {

class Tovren;

// Starts the loops of `session` while the root still holds it (session_start's request).
void run_session_loops(Tovren& root, const SessionHandle& session);

}  // namespace tovren::ui
