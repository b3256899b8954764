// Switching conversations and paging back through one: the switch keeps the timeline of the room
// the user leaves (its rows, reactions, older-page token and scroll position) and brings back the
// one of the room they open, fetching a first page only for a room never opened or out of date;
// older pages are fetched one at a time, on request or to fill a freshly opened conversation.
// Handlers on the update step; tests call them on a plain RootState and read the queued tasks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ui/app/root_update.h"
#include "ui/session_port/timeline_pages.h"

namespace tovren::ui::timeline {

// A freshly opened conversation is topped up with older pages until it holds this many messages.
inline constexpr std::size_t fill_target = 100;
inline constexpr const char* loading_older_text = "Loading older messages...";
inline constexpr const char* older_loaded_text = "Older messages loaded";
inline constexpr const char* older_failed_prefix = "Could not load older messages: ";
inline constexpr const char* switch_failed_prefix = "Could not load messages: ";

// Makes the room at `index` of the room list the open conversation (outside the list: nothing
// but the re-render).
void switch_to_room(RootUpdate& u, std::size_t index);
// Empties the conversation's rows, as for a room with nothing loaded yet.
void clear_timeline(RootState& state);
// Puts the room's remembered timeline back (the entry stays cached); false when none is kept.
bool restore_cached_timeline(RootUpdate& u, const std::string& room_id);
// Keeps the open conversation's timeline for coming back. Nothing while a thread is open, without
// a selection, while its first page is still loading, or when an empty view would replace an entry.
void stash_current_timeline(RootState& state);
// The outcome of a switch's first-page fetch for `room_id`. A failure shows its text and leaves
// the room marked out of date, so the next opening or refresh fetches it again.
void apply_switched_room_page(RootUpdate& u, const std::string& room_id, Result<RoomPage> page);
// Installs a first page as the open conversation's timeline (also used by the first page after
// the session connected) and starts the filling sequence.
void install_first_page(RootUpdate& u, const std::string& room_id, RoomPage page);

// Fetches the page before the oldest loaded message: on request (fill off) or to fill a freshly
// opened conversation (fill on). Does nothing while a page is being fetched, and nothing (not even
// a status text) without a session, an open conversation or an older-page token.
void load_older_messages(RootUpdate& u, bool fill);
// The outcome of the older-page fetch `fetch`. Only the outcome of the fetch that is running ends
// it; one for another room or token is dropped without a change.
void apply_older_page(RootUpdate& u, const OlderPageFetch& fetch, bool fill, Result<RoomPage> page);

// The list's position as it reports it while `room_id` is shown (a late report for another room
// is ignored). A plain state write: nothing is re-rendered.
void record_scroll(RootState& state, const std::string& room_id, TimelineScroll place);

}  // namespace tovren::ui::timeline
