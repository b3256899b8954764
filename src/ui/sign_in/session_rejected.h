// The homeserver no longer accepts the session's token: the sign-in family takes over from here.
#pragma once

#include "ui/root/root_update.h"

namespace tovren::ui {

void apply_session_rejected(RootUpdate& update);

}  // namespace tovren::ui
