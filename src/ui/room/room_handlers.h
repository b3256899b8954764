// What the room header's buttons do, and its pinned-messages panel following the room's pins.
#pragma once

#include <optional>
#include <string>

#include "ui/app/root_update.h"

namespace tovren::ui::room {

void toggle_member_list(RootUpdate& u);

// A link in a pinned-message card: the panel closes first, then the link opens. Only http, https
// and mailto links reach the desktop's opener; any other scheme opens nothing.
void open_pinned_message_link(RootUpdate& u, const std::string& link);

// Run before every push: a pinned-messages panel of the selected room whose pins changed takes the
// room's list again (newest first). Returns the room whose cards are to be loaded; never without a session.
std::optional<std::string> take_changed_pins(RootState& state);

}  // namespace tovren::ui::room
