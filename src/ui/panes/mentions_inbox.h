// The mentions inbox: shown from the sidebar's Mentions row (and the rail), it loads the newest
// page of mentions; Refresh and "Load older mentions" load pages; a row opens its conversation at
// the message.
#pragma once

#include <optional>
#include <string>

#include "error.h"
#include "ui/root/root_update.h"
#include "ui/session_port/mentions.h"

namespace tovren::ui::panes {

inline constexpr const char* mention_unavailable_text = "This message is no longer available.";

// With a workspace: remembers the current place, switches to Home and the inbox, closes the
// sidebar's menus and loads the newest page (signed in only). Without one the empty view shows.
void show_mentions_inbox(RootUpdate& u);
// Nothing while a load runs or without a session; `older` continues from the stored token.
void load_mentions(RootUpdate& u, bool older);
// The answer of the load numbered `request`; an answer of an older request changes nothing.
void apply_mentions_page(RootUpdate& u, std::uint64_t request, bool older, Result<port::MentionsPage> page);
// Opens the entry's conversation at its message (an entry the inbox does not hold: nothing). A
// running load is abandoned.
void open_mention(RootUpdate& u, const std::string& room_id, const std::string& event_id);
// Called when the open conversation's messages change: scrolls to and highlights the mention it was
// opened at once the message is loaded.
void follow_opened_mention(RootState& state);

}  // namespace tovren::ui::panes
