// What the room header's buttons do.
#pragma once

#include "ui/root/root_update.h"

namespace tovren::ui::room {

void toggle_member_list(RootUpdate& u);

}  // namespace tovren::ui::room
