// Moving between scopes and conversations: every caller that changes what the main column shows
// for a scope (the rail, the sidebar's Invitations row, an accepted invitation, an opened mention)
// goes through these, so the place each scope showed last is remembered and coming back to a room
// brings its kept timeline back. Handlers on the update step; the navigation file follows from
// the step's navigation check.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ui/app/root_update.h"

namespace tovren::ui::navigation {

// Opens the room at a position of the room list (outside the list: nothing changes); a voice
// channel's call is joined (kept as it runs when it is the user's call).
void select_room_at(RootUpdate& u, std::size_t index);
// Shows the room at a position of the room list without touching any call.
void open_room_at(RootUpdate& u, std::size_t index);

// Remembers what the current scope shows: the invitations (outside a space), the previewed room,
// the selected room or nothing. Other main views leave the remembered selection alone.
void record_navigation_selection(RootState& state);

// Opens the room at `index` of the room list; a voice channel is shown without joining its call.
// Outside the list nothing changes.
void show_room_at(RootUpdate& u, std::size_t index);

// The invitations list, under Home.
void show_invites(RootUpdate& u);

// Switches to `scope` and opens `room_id` when it is in that scope; otherwise the scope's
// remembered selection, the selected room when it belongs to the scope, or the scope's first
// conversation (its first voice channel when it holds only those). A scope without rooms shows
// the invitations under Home when there are any, else nothing.
void navigate_to_room(RootUpdate& u, NavigationScope scope, std::optional<std::string> room_id);

}  // namespace tovren::ui::navigation
