// The room header's snapshot from the root state.
#pragma once

#include "ui/room/room_snapshot.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

RoomHeaderSnapshot build_room_header_snapshot(const RootState& root);

// Whether the pinned-messages panel shows this room with pins other than the room's, newest first.
bool pinned_panel_is_stale(const PinnedPanelState& panel, const RoomSummary& room);

}  // namespace tovren::ui
