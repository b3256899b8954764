// What the pop-out call viewer's buttons do once their deferred update runs: mute, deafen or
// leave, only while the viewer still shows the controller's current call attempt.
#pragma once

#include <cstdint>

#include "call/call_controller.h"
#include "ui/app/root_update.h"

namespace tovren::ui::call {

enum class CallViewerAction { Mute, Deafen, Leave };

// `current_call_id` and `call` are read from the call controller when the deferred update runs.
void apply_call_viewer_action(RootUpdate& u, CallViewerAction action, std::uint64_t viewer_call_id,
                              std::uint64_t current_call_id, const CallSnapshot& call);

}  // namespace tovren::ui::call
