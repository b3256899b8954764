#include "ui/room/room_view.h"

#include "ui/room/room_handlers.h"
#include "ui/dialogs/room_details.h"
#include "ui/root/root_update.h"

namespace tovren::ui {

void RoomHeader::toggleMemberList() {
  run([](RootUpdate& u) { room::toggle_member_list(u); });
}

void RoomHeader::openDetails() {
  run([](RootUpdate& u) {
    if (u.state.selected_room_id) open_room_details(u, *u.state.selected_room_id);
  });
}

}  // namespace tovren::ui
