#include "ui/room/room_handlers.h"

namespace tovren::ui::room {

void toggle_member_list(RootUpdate& u) { u.state.members.visible = !u.state.members.visible; }

}  // namespace tovren::ui::room
