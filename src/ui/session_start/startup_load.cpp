#include "ui/session_start/startup_load.h"

#include "ui/app/status_notice.h"

#include "ui/notifications/notifications_handlers.h"


#include <malloc.h>

#include <algorithm>

#include "ui/navigation/navigation_root.h"
#include "ui/navigation/space_hierarchy_load.h"
#include "ui/app/room_rules.h"
#include "ui/timeline/room_switch.h"
#include "ui/threads/thread_summaries.h"
#include "ui/session_port/room_caches.h"
#include "ui/window_avatars/avatar_cache.h"
#include "ui/link_previews/link_preview_work.h"

namespace tovren::ui {

namespace {

constexpr const char* loading_messages_text = "Connected; loading recent messages...";

bool current(const RootState& state, std::uint64_t generation) {
  return state.session && state.loops.startup.generation == generation;
}

const RoomSummary* first_text_or_direct(const std::vector<RoomSummary>& rooms) {
  auto found = std::find_if(rooms.begin(), rooms.end(),
                            [](const RoomSummary& r) { return r.kind == RoomKind::Text || r.kind == RoomKind::Direct; });
  return found == rooms.end() ? nullptr : &*found;
}

// The workspace's start view and the room conversation both count as "showing a room": the start
// view is what the conversation column shows while nothing is selected.
bool shows_conversation(const RootState& state) {
  return state.main_view == MainView::Conversation || state.main_view == MainView::Home;
}

void select_at_start(RootState& state, const RoomSummary& room, bool set_scope) {
  state.selected_room_id = room.id;
  if (set_scope) state.scope = scope_for_room(state, room);
  if (state.main_view == MainView::Home) state.main_view = MainView::Conversation;
}

// With TOVREN_PROFILE_STARTUP set, the first frame drawn after the first room list reached the
// workspace is reported (bench/startup waits for it).
void report_first_workspace_frame(RootUpdate& update) {
  static bool armed = false;
  if (armed || !qEnvironmentVariableIsSet("TOVREN_PROFILE_STARTUP")) return;
  armed = true;
  update.request(effect::ReportFirstWorkspaceFrame{});
}

// The start-up's reads (the cached list, the store's room list, the first page) run on pool
// threads, and what they free stays in those threads' malloc arenas, scattered between what they
// keep. Once the last of them is in, the free pages go back to the system (some 15 MiB with 1,000
// rooms, measured by bench/startup).
void return_freed_memory() { malloc_trim(0); }

}  // namespace




void start_loading_cached_rooms(RootUpdate& update) {
  RootState& state = update.state;
  if (!state.session) return;
  StartUpLoadState& load = state.loops.startup;
  // Read again while rooms are drawn (the sync turned healthy), the load says nothing until its
  // list is in: the line never claims to load what the window already shows.
  if (state.rooms.empty()) state.status_text = "Loading cached rooms…";
  const std::uint64_t generation = ++load.generation;
  load.room_list_loaded = false;
  load.room_list_error.reset();
  // A first page the previous load still waits for is dropped as stale when it comes; its marker
  // would keep that room from being marked read until the next start.
  load.first_messages_room.reset();
  adopt_navigation_session(state);
  link_previews::load_cached_link_previews(update);
  // Read while the window was made and the session restored: the rooms come with this update.
  if (auto ready = take_finished_cached_room_list_read(state.session)) {
    apply_cached_rooms(update, std::move(*ready), generation);
    return;
  }
  update.start("load_cached_rooms",
               [session = state.session, generation] {
                 return load_cached_room_list_read(session, generation, navigation_state_path(session));
               },
               [](RootUpdate& next, CachedRoomListRead&& read, std::uint64_t g) { apply_cached_rooms(next, std::move(read), g); });
}

void apply_cached_rooms(RootUpdate& update, CachedRoomListRead read, std::uint64_t generation) {
  RootState& state = update.state;
  if (!current(state, generation)) return;
  adopt_navigation_session(state);
  if (!state.navigation.restored) state.navigation.pending = std::move(read.navigation);
  // A hierarchy already known (loaded meanwhile) is newer than its cache.
  for (auto& [space, list] : read.space_hierarchies) state.space_hierarchies.try_emplace(space, std::move(list));
  std::vector<RoomSummary>& rooms = read.rooms;
  if (state.rooms.empty() && !rooms.empty()) {
    std::optional<std::string> first;
    if (const RoomSummary* room = first_text_or_direct(rooms)) first = room->id;
    state.replace_room_list(std::move(rooms));
    state.selected_room_id.reset();
    if (first) select_at_start(state, *state.room_by_id(*first), true);
    restore_navigation_state(state);
    avatar::read_cached_avatars(update);  // the cached rows' pictures from their files, before any fetch
    report_first_workspace_frame(update);
  }
  update.start("load_room_list", [session = state.session, generation] { return load_rooms(session, generation); },
               [](RootUpdate& next, Result<std::vector<RoomSummary>>&& list, std::uint64_t g) {
                 apply_room_list(next, std::move(list), g);
               });
}

void apply_room_list(RootUpdate& update, Result<std::vector<RoomSummary>> rooms, std::uint64_t generation) {
  RootState& state = update.state;
  if (!current(state, generation)) return;
  StartUpLoadState& load = state.loops.startup;
  load.room_list_loaded = true;
  if (!rooms) {
    const std::string error = rooms.error().full_text();
    load.room_list_error = error;
    state.status_text = "Connected; rooms unavailable: " + error;
    return;
  }

  // The session's first list applies the saved place before anything is chosen.
  const bool rooms_were_empty = state.rooms.empty();
  adopt_navigation_session(state);
  if (!state.navigation.restored) {
    state.replace_room_list(*rooms);
    restore_navigation_state(state);
  }

  // What the root showed before the list: the selection to keep, or whether a first room is picked.
  const bool select_scope = rooms_were_empty && !state.selected_room_id && !state.previewed_room_id &&
                            state.scope.kind == NavigationScope::Kind::Home && shows_conversation(state);
  const bool timeline_empty = state.timeline.messages->empty();
  std::optional<std::string> to_select;
  auto listed = [&](const std::string& id) {
    return std::any_of(rooms->begin(), rooms->end(), [&](const RoomSummary& r) { return r.id == id; });
  };
  if (state.selected_room_id && listed(*state.selected_room_id)) to_select = state.selected_room_id;
  else if (select_scope)
    if (const RoomSummary* room = first_text_or_direct(*rooms)) to_select = room->id;

  state.replace_room_list(std::move(*rooms));
  load.room_list_error.reset();
  if (timeline_empty) load.first_messages_room = to_select;
  state.loops.healthy_at_last_refresh = !state.loops.connection_status;

  if (to_select) {
    select_at_start(state, *state.room_by_id(*to_select), select_scope);
  } else {
    state.selected_room_id.reset();
    const bool invited = std::any_of(state.rooms.begin(), state.rooms.end(), [](const RoomSummary& r) { return r.kind == RoomKind::Invite; });
    if (shows_conversation(state) && state.scope.kind == NavigationScope::Kind::Home && invited)
      state.main_view = MainView::Invitations;
  }
  // Loading only while a first page is on its way: a timeline that shows rows is not read again.
  const bool first_page = to_select && timeline_empty;
  state.status_text = first_page ? loading_messages_text : resting_status_text(state);
  if (state.scope.kind == NavigationScope::Kind::Space) refresh_space_hierarchy(update, state.scope.space_id, false);
  report_first_workspace_frame(update);

  if (!first_page) {
    return_freed_memory();
    return;
  }
  update.start("load_first_messages",
               [session = state.session, room = *to_select, generation] { return load_newest_messages(session, room, generation); },
               [room = *to_select](RootUpdate& next, Result<MessagePage>&& page, std::uint64_t g) {
                 apply_first_messages(next, room, std::move(page), g);
               });
}

void apply_first_messages(RootUpdate& update, const std::string& room_id, Result<MessagePage> page, std::uint64_t generation) {
  RootState& state = update.state;
  if (!current(state, generation)) return;
  StartUpLoadState& load = state.loops.startup;
  if (!page) {
    if (load.first_messages_room == room_id) load.first_messages_room.reset();
    state.status_text = "Connected; messages unavailable: " + page.error().full_text();
    return_freed_memory();
    return;
  }
  // A page for a room that is no longer the one shown (or shown behind a thread) is dropped; its
  // marker goes with it, or the room would never be marked read when the user comes back to it.
  if (state.timeline.thread_pane.thread_root || state.selected_room_id != room_id || !state.room_by_id(room_id)) {
    if (load.first_messages_room == room_id) load.first_messages_room.reset();
    // Nothing more comes for it; a text set meanwhile by something else stays.
    if (state.status_text == loading_messages_text) state.status_text = resting_status_text(state);
    return;
  }
  load.first_messages_room.reset();
  state.loops.page_room = room_id;
  ++state.loops.message_page_generation;
  state.loops.rooms_with_new_events.erase(room_id);
  state.undecryptable_count = page->undecryptable_count;
  threads::keep_thread_roots_with_summaries(page->messages);
  state.timeline.replace_messages(std::move(page->messages));
  // The loading notice is over; a report set meanwhile (the room's paging, a link) stays.
  if (state.status_text == loading_messages_text) state.status_text = resting_status_text(state);
  // The first conversation is topped up with older pages like one opened by a switch.
  state.timeline.older_page_token = std::move(page->older_token);
  timeline::load_older_messages(update, true);
  notifications::mark_room_read_at_bottom(update);
  return_freed_memory();
}

}  // namespace tovren::ui
