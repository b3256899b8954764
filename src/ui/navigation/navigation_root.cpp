/*
 * Ties the remembered navigation to a session, restores it and hands changes to a writer.
 * note_navigation_change adopts the session first, which resets the navigation state when the
 * session differs, then compares the current place with last_seen and saves if it moved. Saving is
 * skipped until restore_navigation_state has run, which takes nav.pending once and sets last_seen
 * to the place it arrived at. The writer is carried over session changes.
 */
#include "ui/navigation/navigation_root.h"

#include <algorithm>

#include "base/logging.h"
#include "ui/app/room_rules.h"
#include "ui/session_port/room_caches.h"

namespace tovren::ui {

namespace {

bool conversation_kind(const RoomSummary& room) { return room.kind == RoomKind::Text || room.kind == RoomKind::Direct; }

void select_room(RootState& state, const RoomSummary& room) {
  state.selected_room_id = room.id;
  if (state.main_view == MainView::Home) state.main_view = MainView::Conversation;
}

// Identity, not address alone: a new session may reuse a freed one's address, but then the
// remembered handle has expired (a handle without an owner, as tests make, is judged by address).
bool same_session(const NavigationRootState& nav, const SessionHandle& session) {
  if (nav.session_address != session.get()) return false;
  const std::weak_ptr<matrix::SessionHandle> none;
  // When neither side orders before the other, the handle has no owner, just like the empty
  // weak_ptr. expired() is true for such a handle too, so it says nothing about a freed session.
  const bool owned = nav.session.owner_before(none) || none.owner_before(nav.session);
  return !owned || !nav.session.expired();
}

}  // namespace

void adopt_navigation_session(RootState& state) {
  NavigationRootState& nav = state.navigation;
  if (same_session(nav, state.session)) return;
  // The flags are raised first because the reset below drops the map that reaches them.
  for (auto& [space, abort] : nav.hierarchy_abort) abort->triggered = true;
  std::optional<NavigationWriter> writer = std::move(nav.writer);  // one writer serves every account
  nav = NavigationRootState{};
  nav.writer = std::move(writer);
  nav.session = state.session;
  nav.session_address = state.session.get();
}

NavigationSelection current_navigation_selection(const RootState& state) {
  if (state.main_view == MainView::Invitations) return {NavigationSelection::Kind::Invites, {}};
  // A preview counts only within a space; under another scope the selected room is reported, even
  // while the main view is Home.
  if (state.previewed_room_id && state.scope.kind == NavigationScope::Kind::Space)
    return {NavigationSelection::Kind::SpacePreview, *state.previewed_room_id};
  if (state.selected_room_id) return {NavigationSelection::Kind::Room, *state.selected_room_id};
  return {};
}

NavigationState build_navigation_state(const RootState& state) {
  NavigationState saved{state.scope, {}};
  for (const auto& [scope, selection] : state.navigation.selections) saved.selections.emplace_back(scope, selection);
  return saved;
}

void restore_navigation_state(RootState& state) {
  NavigationRootState& nav = state.navigation;
  if (nav.restored) return;
  nav.restored = true;
  std::optional<NavigationState> loaded = std::move(nav.pending);
  nav.pending.reset();

  if (!loaded) {
    auto first = std::find_if(state.rooms.begin(), state.rooms.end(), conversation_kind);
    if (first == state.rooms.end()) {
      state.selected_room_id.reset();
      state.scope = {};
    } else {
      select_room(state, *first);
      state.scope = scope_for_room(state, *first);
    }
  } else {
    nav.selections.clear();
    for (auto& [scope, selection] : loaded->selections) nav.selections.insert_or_assign(scope, selection);
    NavigationScope scope = loaded->scope;
    // A saved space that is no longer listed turns into Home before the lookup, so the entry used
    // is Home's own and not the lost space's.
    if (scope.kind == NavigationScope::Kind::Space && !state.room_by_id(scope.space_id)) scope = {};
    state.scope = scope;

    NavigationSelection recorded;
    if (auto found = nav.selections.find(scope); found != nav.selections.end()) recorded = found->second;
    // The saved room when it is still listed in the scope, else the scope's first conversation.
    const RoomSummary* chosen = nullptr;
    if (recorded.kind == NavigationSelection::Kind::Room) {
      if (const RoomSummary* room = state.room_by_id(recorded.room_id); room && room_in_scope(state, scope, *room)) chosen = room;
    }
    if (!chosen) {
      for (const RoomSummary& room : state.rooms) {
        if (conversation_kind(room) && room_in_scope(state, scope, room)) {
          chosen = &room;
          break;
        }
      }
    }
    // Cleared whatever was recorded: with invitations or a preview, a room found above is not
    // selected.
    state.selected_room_id.reset();
    if (recorded.kind == NavigationSelection::Kind::Invites) {
      state.main_view = MainView::Invitations;
    } else if (recorded.kind == NavigationSelection::Kind::SpacePreview) {
      state.previewed_room_id = recorded.room_id;
    } else if (chosen) {
      select_room(state, *chosen);
    }
  }
  // Counts the restored place as already seen, so the next check does not write it straight back.
  nav.last_seen = std::pair(state.scope, current_navigation_selection(state));
}

void save_navigation_state(RootState& state, const std::optional<std::filesystem::path>& path) {
  NavigationRootState& nav = state.navigation;
  // Before the restore the saved selections are not loaded yet, and saving then would put an
  // incomplete set in their place.
  if (!nav.restored || state.demo_mode || !path) return;
  // Started on the first save; after a failure the writer stays empty and the next save tries
  // again.
  if (!nav.writer) {
    auto started = start_navigation_writer();
    if (!started) {
      log_target("tovren::ui")->warn("Could not start navigation writer: {}", started.error().text);
      return;
    }
    nav.writer = std::move(*started);
  }
  nav.writer->save(*path, build_navigation_state(state));
}

void note_navigation_change(RootState& state) {
  if (state.demo_mode || !state.session) return;
  // Must come before the restored check: a different session clears that flag, so the old
  // account's place is not saved under the new one's path.
  adopt_navigation_session(state);
  NavigationRootState& nav = state.navigation;
  if (!nav.restored) return;
  auto place = std::pair(state.scope, current_navigation_selection(state));
  if (nav.last_seen == place) return;
  nav.last_seen = place;
  nav.selections.insert_or_assign(place.first, place.second);
  save_navigation_state(state, navigation_state_path(state.session));
}

}  // namespace tovren::ui
