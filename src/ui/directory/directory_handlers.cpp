/*
 * Changes the discover page's state and runs its two background jobs, the directory search and the
 * join. The search events set their part of DiscoverState first and then reach
 * search_public_directory, which builds the request from that state. Every search raises
 * discover_generation, and the appliers compare it with the number their job started with, so late
 * answers cannot disturb a newer page. Joins are tracked by target in joining_rooms from the click
 * until their result is applied.
 */
#include "ui/directory/directory_handlers.h"

#include <algorithm>
#include <utility>

#include "base/short_texts.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_update.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::directory {

namespace {

// Empties both the stored text and the visible input. It has to run before
// submit_directory_search, which takes its query from pending_query.
void empty_search_input(RootUpdate& u) {
  u.state.discover.pending_query.clear();
  u.request(effect::ReplaceInputText{search_input, {}});
}

// A paging token belongs to the query, server, filter and page size it was issued for, so a change
// to one of these starts again without tokens.
void clear_tokens(DiscoverState& d) {
  d.since.reset();
  d.next_batch.reset();
  d.prev_batch.reset();
}

}  // namespace

std::string invalid_server_text() {
  return std::string("Enter a Matrix server name, such as ") + example_directory_server + ", without https://.";
}

void open_discover_page(RootUpdate& u) {
  RootState& state = u.state;
  // Recording and stashing come first, while the state still describes the place being left.
  navigation::record_navigation_selection(state);
  timeline::stash_current_timeline(state);  // coming back to the room brings its timeline back
  state.main_view = MainView::Directory;
  state.sidebar.header_menu_open = false;
  state.sidebar.room_menu_id.reset();
  submit_directory_search(u);
}

void search_public_directory(RootUpdate& u) {
  RootState& state = u.state;
  if (!state.session) return;
  DiscoverState& d = state.discover;
  // If this raises the number from 4 to 5, an answer to request 4 that arrives later is dropped by
  // apply_directory_outcome.
  const std::uint64_t generation = ++d.discover_generation;
  d.discover_loading = true;
  d.directory_error.reset();
  d.results.clear();
  d.join_error.reset();
  // The request is filled in here and captured, so the background work does not read
  // DiscoverState, which may change meanwhile.
  port::DirectoryRequest request{d.query, d.selected_server, d.since, d.page_limit, d.filter};
  u.start("directory_search",
          [session = state.session, generation, request = std::move(request)] {
            return port::search_directory(session, generation, request);
          },
          [](RootUpdate& next, Result<DirectoryPage>&& outcome, std::uint64_t generation) {
            apply_directory_outcome(next, generation, std::move(outcome));
          });
}

void submit_directory_search(RootUpdate& u) {
  DiscoverState& d = u.state.discover;
  d.query = trimmed(d.pending_query);
  clear_tokens(d);
  search_public_directory(u);
}

void set_pending_query(RootUpdate& u, std::string text) { u.state.discover.pending_query = std::move(text); }

void clear_directory_search(RootUpdate& u) {
  empty_search_input(u);
  submit_directory_search(u);
}

void select_directory_server(RootUpdate& u, std::optional<std::string> server) {
  DiscoverState& d = u.state.discover;
  // Server and filter are set before the submit because the request is built from them inside it.
  d.selected_server = std::move(server);
  d.filter = DirectoryFilter::All;
  empty_search_input(u);
  submit_directory_search(u);
}

void toggle_add_server(RootUpdate& u) {
  DiscoverState& d = u.state.discover;
  d.add_server_open = !d.add_server_open;
  if (d.add_server_open) u.focus("discover-server");
}

void browse_directory_server(RootUpdate& u, const std::string& typed) {
  DiscoverState& d = u.state.discover;
  const std::string name = trimmed(typed);
  if (!port::is_directory_server_name(name)) {
    d.add_server_error = invalid_server_text();
    return;
  }
  // A server already listed is not added twice but is still selected below.
  if (std::find(d.servers.begin(), d.servers.end(), name) == d.servers.end()) d.servers.push_back(name);
  d.add_server_open = false;
  d.add_server_error.reset();
  select_directory_server(u, name);
}

void set_directory_filter(RootUpdate& u, DirectoryFilter filter) {
  DiscoverState& d = u.state.discover;
  d.filter = filter;
  clear_tokens(d);
  search_public_directory(u);
}

void set_directory_page_limit(RootUpdate& u, std::uint32_t limit) {
  // Other sizes are refused before anything changes, so the current page and its tokens stay.
  if (limit != 24 && limit != 48 && limit != 96) return;
  DiscoverState& d = u.state.discover;
  d.page_limit = limit;
  clear_tokens(d);
  search_public_directory(u);
}

// since is untouched by a failed outcome, so retrying after a failed next page asks for that page,
// not the first one.
void retry_directory_search(RootUpdate& u) { search_public_directory(u); }

void show_previous_directory_page(RootUpdate& u) {
  DiscoverState& d = u.state.discover;
  if (!d.prev_batch) return;
  // Paging goes on with the submitted query; text typed since then stays in pending_query and has
  // no effect here.
  d.since = d.prev_batch;
  search_public_directory(u);
}

void show_next_directory_page(RootUpdate& u) {
  DiscoverState& d = u.state.discover;
  if (!d.next_batch) return;
  d.since = d.next_batch;
  search_public_directory(u);
}

void apply_directory_outcome(RootUpdate& u, std::uint64_t generation, Result<DirectoryPage> outcome) {
  DiscoverState& d = u.state.discover;
  // A stale outcome also leaves discover_loading alone, since the newer request is still running
  // and owns it.
  if (generation != d.discover_generation || !u.state.session) return;
  d.discover_loading = false;
  if (!outcome) {
    // The featured space missing from this homeserver is said plainly; other failures name the cause.
    const Error& error = outcome.error();
    const bool featured_missing = !d.selected_server && error.text == featured_space_not_found && error.causes.empty();
    d.directory_error = featured_missing ? error.text : load_failed_prefix + error.full_text();
    return;
  }
  d.results = std::move(outcome->rooms);
  d.next_batch = std::move(outcome->next_batch);
  d.prev_batch = std::move(outcome->prev_batch);
  // The avatars of the new cards are fetched by the update step's avatar gathering.
}

void join_directory_room(RootUpdate& u, const std::string& id) {
  RootState& state = u.state;
  // An invite is in the room list too, but it falls through to the join instead of being opened.
  if (const RoomSummary* room = state.room_by_id(id); room && room->kind != RoomKind::Invite) return open_known_room(u, id);
  if (!state.session) return;
  DiscoverState& d = state.discover;
  // A second press while the join runs does nothing; apply_directory_join_result removes the id
  // again on success and on failure.
  if (d.joining_rooms.contains(id)) return;
  d.joining_rooms.insert(id);
  d.join_error.reset();
  std::vector<std::string> via{d.selected_server.value_or(featured_space_server)};
  u.start("directory_join",
          [session = state.session, generation = d.discover_generation, id, via = std::move(via)] {
            return port::join_and_read_rooms(session, generation, id, via);
          },
          [id](RootUpdate& next, port::JoinedRooms&& out, std::uint64_t generation) {
            apply_directory_join_result(next, id, generation, std::move(out));
          });
}

void apply_directory_join_result(RootUpdate& u, const std::string& id, std::uint64_t generation, port::JoinedRooms out) {
  RootState& state = u.state;
  DiscoverState& d = state.discover;
  d.joining_rooms.erase(id);
  // The list is handled apart from the join's own result, so it is refreshed even after a failed
  // join. It must be replaced before open_known_room below, which finds the room in it and does
  // nothing for an unknown id.
  if (out.rooms) {
    // The selection is kept by id; a room that left the list leaves no selection behind, rather
    // than one pointing at whichever room took its place.
    state.replace_room_list(std::move(*out.rooms));
    if (state.selected_room_id && !state.room_index.contains(*state.selected_room_id)) state.selected_room_id.reset();
  }
  // A search started during the join makes this false: the room list and the status text are still
  // updated, but the page shows no error and the user is not moved.
  const bool current = generation == d.discover_generation;
  if (!out.joined) {
    const std::string text = join_failed_prefix + out.joined.error().full_text();
    state.status_text = text;
    if (current) d.join_error = text;
    return;
  }
  if (state.main_view == MainView::Directory && current) open_known_room(u, *out.joined);
}

void open_known_room(RootUpdate& u, const std::string& room_id) {
  RootState& state = u.state;
  const RoomSummary* room = state.room_by_id(room_id);
  if (!room) return;
  if (room->kind == RoomKind::Space) {
    // A space is opened as a scope with no room selected in it.
    navigation::navigate_to_room(u, {NavigationScope::Kind::Space, room_id}, std::nullopt);
    return;
  }
  navigation::navigate_to_room(u, scope_for_room(state, *room), room_id);
}

}  // namespace tovren::ui::directory
