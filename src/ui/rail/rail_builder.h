// The space rail's snapshot from the root state and the call.
#pragma once

#include "call/call_controller.h"
#include "ui/rail/rail_snapshot.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

ServerRailSnapshot build_server_rail_snapshot(const RootState& root, const CallSnapshot& call);

}  // namespace tovren::ui
