// The long call operations of the controller: joining a room's call, leaving it, and connecting a
// signed-in Matrix session (installing its call adapter). Each takes the controller's operation
// lock around its adapter work, so they never run that work at the same time; every outcome is
// written into the call state, from which the views render.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <qcoro/qcorotask.h>

#include "call/call_controller.h"
#include "matrix/session/session_handle.h"

namespace tovren {

inline constexpr const char* connected_text = "Voice connected through Element Call";

// Ends any earlier attempt, then starts the call of `room` through the installed adapter.
QCoro::Task<void> join_voice_channel(std::shared_ptr<CallController> controller, CallRoom room);
// Ends the call at once in the state, then winds its media down (membership withdrawn).
QCoro::Task<void> leave_call(std::shared_ptr<CallController> controller);
// Ends the controller's call, installs the session's call adapter and withdraws call memberships
// this client left behind; resolves once that clean-up is over (joining may start then).
QCoro::Task<void> connect_call_session(std::shared_ptr<CallController> controller, matrix::SessionPtr session);
// Installs no adapter and leaves the call of the old one (signing out).
QCoro::Task<void> disconnect_call_session(std::shared_ptr<CallController> controller);

// The call notifications `session` received since it was last asked, oldest first.
std::vector<IncomingCallNotice> take_incoming_call_notices(const matrix::SessionPtr& session);
// Answering: takes the incoming call out (the ringing stops); its room, which the window then
// opens and joins; none when nothing was ringing any more.
std::optional<std::string> accept_incoming_call(CallController& controller);
// Declining: takes the incoming call out and tells the caller's side through the adapter; without
// an adapter, or when nothing was ringing, nothing is sent.
QCoro::Task<void> decline_incoming_call(std::shared_ptr<CallController> controller);

// The status line for the call as it stands: its error, else a text by phase.
std::string call_status_text(const CallSnapshot& call, const std::string& room_name);

}  // namespace tovren
