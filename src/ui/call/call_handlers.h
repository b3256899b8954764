// What the pop-out call viewer's buttons do once their deferred update runs: mute, deafen or
// leave, only while the viewer still shows the controller's current call attempt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "call/call_controller.h"
#include "ui/app/root_update.h"

namespace tovren::ui::call {

// `current_call_id` and `call` are read from the call controller when the deferred update runs.
void apply_call_viewer_action(RootUpdate& u, CallViewerAction action, std::uint64_t viewer_call_id,
                              std::uint64_t current_call_id, const CallSnapshot& call);

// A viewer button's request, in the step after its click: `apply_call_viewer_action` with the
// controller's current call attempt and call as they are then.
void request_call_viewer_action(RootUpdate& u, CallViewerAction action, std::uint64_t viewer_call_id);
// "call-popout": the pop-out viewer of the current call opens, or the open one comes to the front.
void open_call_viewer(RootUpdate& u);

// The call bar. Join: the call of `room_id`, or of the current call's room when the room has left
// the list. Hang up: leaves the current call.
void join_room_call(RootUpdate& u, const std::string& room_id);
void hang_up(RootUpdate& u);
// Mute and deafen refresh the stage and the user widget at once.
void toggle_call_mute(RootUpdate& u);
void toggle_call_deafen(RootUpdate& u);
// The failure banner's "Dismiss": the stored error of attempt `call_id` goes (a newer one stays).
void dismiss_call_failure(RootUpdate& u, std::uint64_t call_id);
// The banner's "Room permissions": the settings of the failed join's room, on the Permissions tab,
// while the room is listed; otherwise nothing.
void open_failure_permissions(RootUpdate& u, const std::string& room_id);

}  // namespace tovren::ui::call
