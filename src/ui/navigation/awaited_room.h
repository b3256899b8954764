// Opening what the user has just made or joined once the room list holds it. The answer to a
// create, join or accept comes before the sync that brings the room's membership, its
// direct-chat record or its space's link to it, so the room list read with the answer often lacks
// the room or holds it as an invitation or in another scope. The room waits here instead, and the
// update step opens it in its scope as soon as the list holds it there, unless the user has gone
// elsewhere meanwhile.
#pragma once

#include <optional>
#include <string>

#include "ui/app/root_update.h"

namespace tovren::ui::navigation {

// Waits for the room (replacing an earlier wait); the update step opens it at once when the list
// already holds it where it belongs. `scope` none: wherever the joined room lives.
void await_room(RootState& state, std::string room_id, std::optional<NavigationScope> scope);
// Waits for the space, which then opens as the current scope.
void await_space(RootState& state, std::string space_id);
// The room being waited for, if any.
const std::string* awaited_room_id(const RootState& state);

// The update step's check, after every step: opens the awaited room when the list holds it where
// it belongs; ends the wait when the window shows another place than when the wait began.
void open_awaited_room(RootUpdate& u);

}  // namespace tovren::ui::navigation
