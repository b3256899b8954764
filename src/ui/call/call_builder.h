// The call stage's snapshot (a room's call) and the pop-out viewer's, from the root state and the call.
#pragma once

#include <optional>

#include "call/call_controller.h"
#include "ui/call/call_snapshot.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

CallStageSnapshot build_call_stage_snapshot(const RootState& root, RoomSummary room, const CallSnapshot& call);
// `error` is the controller's stored call error (the bar shows it only for its own room);
// `call_chat_hidden` is the root's flag behind the chat toggle.
CallBarSnapshot build_call_bar_snapshot(const RootState& root, RoomSummary room, const CallSnapshot& call,
                                        const std::optional<CallError>& error, bool call_chat_hidden = false);
CallViewerSnapshot build_call_viewer_snapshot(const CallSnapshot& call);

}  // namespace tovren::ui
