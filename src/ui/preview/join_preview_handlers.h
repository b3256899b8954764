// Joining the previewed room through the join path of "Join with Address": one join per room at a
// time, its failure kept for the preview, the joined room opened.
#pragma once

#include <string>
#include <vector>

#include "ui/app/root_update.h"
#include "ui/session_port/room_join.h"

namespace tovren::ui::preview {

// Signed in and no join of the room running: starts one ("Joining channel..."), forgetting the
// room's last failure. Otherwise nothing.
void join_previewed_room(RootUpdate& u, const std::string& room_id, std::vector<std::string> via);
// The join's outcome: a failure is kept for the room and named in the status line; a joined room
// opens (a space as the scope), also when the room list could not be read again.
void apply_preview_join_result(RootUpdate& u, const std::string& room_id, port::JoinedRooms out);

}  // namespace tovren::ui::preview
