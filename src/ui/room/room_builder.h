// The room header's snapshot from the root state.
#pragma once

#include "call/call_controller.h"
#include "ui/room/room_snapshot.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

// `call` is the call as the window shows it: the header offers to start one only while none runs.
RoomHeaderSnapshot build_room_header_snapshot(const RootState& root, const CallSnapshot& call);

// The conversation column's line while no room is selected: no session, the rooms still loading
// or unreadable, the sync's state, else what the navigation scope holds.
std::string conversation_empty_text(const RootState& root);

// Whether the pinned-messages panel shows this room with pins other than the room's, newest first.
bool pinned_panel_is_stale(const PinnedPanelState& panel, const RoomSummary& room);

}  // namespace tovren::ui
