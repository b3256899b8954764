// The sidebar's row patches after a refresh step whose change is known and kept every room's kind
// and place: the counts beside the rows are the shown ones moved on by the changed rooms' counts,
// not counted over the whole list again.
#pragma once

#include "ui/app/room_list_change.h"
#include "ui/app/root_state.h"
#include "ui/sidebar/sidebar_row_patches.h"
#include "ui/sidebar/sidebar_snapshot.h"

namespace tovren::ui {

SidebarRowPatches build_sidebar_row_patches(const RootState& root, const RoomListChange& change,
                                            const ChannelSidebarSnapshot& shown);

}  // namespace tovren::ui
