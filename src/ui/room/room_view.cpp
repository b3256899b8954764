#include "ui/room/room_view.h"

#include "ui/room/room_handlers.h"
#include "ui/root/root_update.h"

namespace tovren::ui {

void RoomHeader::toggleMemberList() {
  run([](RootUpdate& u) { room::toggle_member_list(u); });
}

}  // namespace tovren::ui
