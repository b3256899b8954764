// What the discover page's events do to the root state: opening the page, choosing and adding a
// server, searching, filtering and paging the directory, and joining or opening a card's room;
// with the appliers of the directory request's and the join's outcomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "records/directory_records.h"
#include "ui/app/root_update.h"
#include "ui/session_port/directory.h"
#include "ui/session_port/room_join.h"

namespace tovren::ui::directory {

// The text inputs the page owns (the root keeps them).
inline constexpr InputName search_input = InputName::DirectorySearch;
inline constexpr InputName server_input = InputName::DirectoryServer;

inline constexpr const char* load_failed_prefix = "Could not load communities: ";
inline constexpr const char* join_failed_prefix = "Could not join community: ";
// The add-server form's error line.
std::string invalid_server_text();

// The rail's Discover item: the current place is remembered, the page shows and searches again
// with what was left from the last visit.
void open_discover_page(RootUpdate& u);

// Signed in only: a new request for the current state (generation raised, results, error and
// join error cleared, tokens kept until the outcome arrives).
void search_public_directory(RootUpdate& u);
// The submitted query is the pending text trimmed; the paging tokens are cleared; then a request.
void submit_directory_search(RootUpdate& u);
// The search input's text as the user types it.
void set_pending_query(RootUpdate& u, std::string text);
// "Clear": the pending text and the search input emptied, then a submitted search.
void clear_directory_search(RootUpdate& u);
// A navigation row (none: Featured): the server selected, the filter back to All, the search
// text emptied, a submitted search. The page size stays.
void select_directory_server(RootUpdate& u, std::optional<std::string> server);
// "Add server": the form opens (the server-name input takes the focus) or closes.
void toggle_add_server(RootUpdate& u);
// "Browse server" and Enter in the server-name input: a valid server name (trimmed) is added once
// and browsed; an invalid one shows the form's error line and nothing else changes.
void browse_directory_server(RootUpdate& u, const std::string& typed);
// Filter buttons and the page-size menu: always back to the first page.
void set_directory_filter(RootUpdate& u, DirectoryFilter filter);
void set_directory_page_limit(RootUpdate& u, std::uint32_t limit);
// "Retry": the same request again (same since token).
void retry_directory_search(RootUpdate& u);
// "Previous page" and "Next page": the token shown, nothing while it is absent.
void show_previous_directory_page(RootUpdate& u);
void show_next_directory_page(RootUpdate& u);

// An outcome of an older request (by generation) changes nothing; the session test is the update
// step's.
void apply_directory_outcome(RootUpdate& u, std::uint64_t generation, Result<DirectoryPage> outcome);

// A card's button: a listed room opens; otherwise one join per target starts (via the selected
// server, else the featured space's server).
void join_directory_room(RootUpdate& u, const std::string& id);
// The join's outcome with the room list read after it: the list replaced with the selection found
// again by id (cleared when the room is gone); a joined room opens while the same directory request
// is on screen; a failure goes to the status text, and to the page while its request is current.
void apply_directory_join_result(RootUpdate& u, const std::string& id, std::uint64_t generation, port::JoinedRooms out);
// A room or space of the room list opened from the page: a space as the scope, a room in its scope.
void open_known_room(RootUpdate& u, const std::string& room_id);

}  // namespace tovren::ui::directory
