// What the room header's buttons do, and its pinned-messages panel following the room's pins.
#pragma once

#include <optional>
#include <string>

#include "ui/app/root_update.h"

namespace tovren::ui::room {

// "toggle-members": also closes the message search, the thread browser, the pinned messages and
// the notification popup.
void toggle_member_list(RootUpdate& u);
// The header's bell: opens the room's notification popup, or closes it when it is open for this
// room; the thread browser and the pinned messages close.
void toggle_channel_notifications(RootUpdate& u, const std::string& room_id);
// "start-call": joins the selected room's call, which rings the other person of a direct chat
// when nobody is in it yet; with no room selected, the room of the current call.
void start_room_call(RootUpdate& u);
// "Back to results" of a narrow window: the search panel shows its hits again in the
// conversation's place.
void back_to_search_results(RootUpdate& u);
// "close-pins": the panel closes and the keyboard goes back to the composer.
void close_pinned_messages(RootUpdate& u);

// A link in a pinned-message card: the panel closes first, then the link opens. Only http, https
// and mailto links reach the desktop's opener; any other scheme opens nothing.
void open_pinned_message_link(RootUpdate& u, const std::string& link);

// Run before every push: a pinned-messages panel of the selected room whose pins changed takes the
// room's list again (newest first). Returns the room whose cards are to be loaded; never without a session.
std::optional<std::string> take_changed_pins(RootState& state);

}  // namespace tovren::ui::room
