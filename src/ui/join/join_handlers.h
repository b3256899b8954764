// The "Join with Address" dialog's handlers: opening it, the submit with its join task, the
// join's outcome, and its dismissal.
#pragma once

#include "ui/app/root_update.h"
#include "ui/session_port/room_join.h"

namespace tovren::ui::join {

// The space dialog's modes for joining by address: from the add-space menu (a space) and for a
// room (the sidebar's action and links to rooms not in the list). Both draw the same dialog.
inline constexpr int join_space_mode = 2;
inline constexpr int join_room_mode = 5;
// The text input the address is typed into (shared with the space dialog's other modes, so its
// text is kept in the space dialog's slice).
inline constexpr InputName address_input = InputName::SpaceAddress;

bool join_dialog_open(const RootState& state);

// Opens the dialog in one of its two modes (signed in only), cancelling a close still running; the
// address stays.
void open_join_dialog(RootUpdate& u, int mode = join_room_mode);
// Parses the typed address and starts the join; a refused address shows "Invalid Address". Does
// nothing while a join runs.
void submit_join(RootUpdate& u);
// The join's outcome: a failure stays in the open dialog; a joined room is opened (a space as
// its scope) and the dialog closes with its address emptied.
void apply_join_result(RootUpdate& u, std::uint64_t generation, port::JoinOutcome out);
// A joined room, with the room list read after the join: the list replaced and the room opened (a
// space as its scope). Returns the status text ("Room joined", "Space joined").
std::string open_joined_room(RootUpdate& u, std::vector<RoomSummary> rooms, const std::string& room_id);
// The close button, the dimmed area and Escape: nothing while a join runs.
void dismiss_join_dialog(RootUpdate& u);

}  // namespace tovren::ui::join
