// The rail after a refresh that kept every room in its place and only raised counts in rooms of
// the spaces or of Home: the badges the changed rooms count in, moved on by what changed, rather
// than every scope counted again over the whole list.
#pragma once

#include <optional>

#include "ui/rail/rail_snapshot.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

// The shown rail with the change's counts applied; none when the change is one this cannot follow
// (a direct chat, a call's participants, a room that lost its unread state, a count at its limit),
// and the rail is built again.
std::optional<ServerRailSnapshot> patch_server_rail_counts(const RootState& root, const ServerRailSnapshot& shown,
                                                           const RoomListChange& change);

}  // namespace tovren::ui
