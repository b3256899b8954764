// The channel sidebar's snapshot from the root state.
#pragma once

#include "ui/root/root_state.h"
#include "ui/sidebar/sidebar_snapshot.h"

namespace tovren::ui {

ChannelSidebarSnapshot build_channel_sidebar_snapshot(const RootState& root);

}  // namespace tovren::ui
