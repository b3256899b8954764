/*
 * Changes which scope and room the main column shows, and remembers per scope what was last there.
 * Leaving a place has a fixed order: its selection is recorded and its timeline stashed while the
 * state still describes it, and the scope is replaced after that. Rooms open in layers:
 * open_room_at switches the timeline, show_room_at first writes the scope's entry in
 * state.navigation.selections, and select_room_at adds the request to join a voice channel.
 */
#include "ui/navigation/conversation_navigation.h"

#include <algorithm>

#include "ui/navigation/space_hierarchy_load.h"
#include "ui/app/room_rules.h"
#include "ui/app/local_room_marks.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::navigation {

namespace {

bool is_voice(const RootState& state, const RoomSummary& room) { return effective_room_kind(state, room) == RoomKind::Voice; }

// The first room of the list with this id that the scope holds.
std::optional<std::size_t> room_in(const RootState& state, const ScopeIndex& index, const NavigationScope& scope,
                                   const std::string& room_id) {
  for (std::size_t i = 0; i < state.rooms.size(); ++i)
    if (state.rooms[i].id == room_id && index.in_scope(scope, state.rooms[i])) return i;
  return std::nullopt;
}

// Nothing open in the conversation column: no messages, reactions or older page.
void clear_conversation(RootState& state) {
  // Leaves selected_room_id and main_view to the caller. The scroll request gets a new number, so
  // it differs from the last one even when both have an empty target.
  TimelineState& t = state.timeline;
  t.replace_messages({});
  t.unattached_reactions.clear();
  t.older_page_token.reset();
  t.loading_room_id.reset();
  t.scroll_request = {t.scroll_request.number + 1, {}};
  t.scroll = {};
}

bool any_invitation(const RootState& state) {
  return std::any_of(state.rooms.begin(), state.rooms.end(), [](const RoomSummary& r) { return r.kind == RoomKind::Invite; });
}

}  // namespace

void record_navigation_selection(RootState& state) {
  // Stays empty when the conversation view has neither a preview nor a listed selected room, and
  // that empty selection still replaces the scope's earlier entry.
  NavigationSelection selection;
  if (state.main_view == MainView::Invitations) {
    if (state.scope.kind == NavigationScope::Kind::Space) return;
    selection = {NavigationSelection::Kind::Invites, {}};
  } else if (state.main_view == MainView::Conversation) {
    // A preview wins over the selected room, which may stay set beneath it.
    if (state.previewed_room_id) selection = {NavigationSelection::Kind::SpacePreview, *state.previewed_room_id};
    else if (const RoomSummary* room = state.selected_room()) selection = {NavigationSelection::Kind::Room, room->id};
  } else {
    return;
  }
  state.navigation.selections.insert_or_assign(state.scope, selection);
}

void open_room_at(RootUpdate& u, std::size_t index) {
  RootState& state = u.state;
  if (index >= state.rooms.size()) return;
  timeline::switch_to_room(u, index);
  // A signed-in room reads as read once its receipt was sent (when its messages are shown at their
  // newest); the demo workspace, with no homeserver to tell, reads it as read as it opens.
  if (!state.demo_mode) return;
  RoomSummary& room = state.rooms[index];
  notifications::LocalRoomMarks& marks = state.notifications.marks;
  notifications::apply_local_read_mark(marks, room, false, room.latest_activity, marks.activity_of(room.id));
}

void select_room_at(RootUpdate& u, std::size_t index) {
  open_room_at(u, index);
  // open_room_at ignores an index past the end silently, so the range is checked again before the
  // list is read.
  if (index >= u.state.rooms.size()) return;
  const RoomSummary& room = u.state.rooms[index];
  // Opening a voice channel joins its call.
  if (room.kind == RoomKind::Voice)
    u.request(effect::JoinVoiceChannel{room.id});
}

// The entry is written under the current scope, so navigate_to_room sets state.scope before it
// calls this.
void show_room_at(RootUpdate& u, std::size_t index) {
  RootState& state = u.state;
  if (index >= state.rooms.size()) return;
  // The switch shows a voice channel without its messages and never joins or leaves its call.
  state.navigation.selections.insert_or_assign(state.scope, NavigationSelection{NavigationSelection::Kind::Room, state.rooms[index].id});
  open_room_at(u, index);
}

void show_invites(RootUpdate& u) {
  RootState& state = u.state;
  // Runs before the scope becomes Home: leaving space A on room r keeps r as A's entry, and Home's
  // own entry is then set to the invitations.
  record_navigation_selection(state);
  timeline::stash_current_timeline(state);
  state.main_view = MainView::Invitations;
  state.scope = {NavigationScope::Kind::Home, {}};
  state.navigation.selections.insert_or_assign(state.scope, NavigationSelection{NavigationSelection::Kind::Invites, {}});
  state.invites.error.reset();
}

void navigate_to_room(RootUpdate& u, NavigationScope scope, std::optional<std::string> room_id) {
  RootState& state = u.state;
  record_navigation_selection(state);
  timeline::stash_current_timeline(state);
  state.main_view = MainView::Conversation;
  state.sidebar.header_menu_open = false;
  // Compared before the move below, so going to the scope already shown leaves the counter as it
  // was.
  if (state.scope != scope) ++state.timeline.scope_switch;
  state.scope = std::move(scope);
  const bool was_previewing = state.previewed_room_id.has_value();
  state.previewed_room_id.reset();
  if (state.scope.kind == NavigationScope::Kind::Space) refresh_space_hierarchy(u, state.scope.space_id, false);

  const ScopeIndex index(state);
  if (room_id) {
    if (auto found = room_in(state, index, state.scope, *room_id)) return show_room_at(u, *found);
  }

  auto& selections = state.navigation.selections;
  if (auto remembered = selections.find(state.scope); remembered != selections.end()) {
    // A copy, because the entry may be erased below or assigned over by show_room_at.
    const NavigationSelection selection = remembered->second;
    const bool space = state.scope.kind == NavigationScope::Kind::Space;
    switch (selection.kind) {
      case NavigationSelection::Kind::Room:
        if (auto found = room_in(state, index, state.scope, selection.room_id)) return show_room_at(u, *found);
        // The scope no longer holds the room, so its entry is dropped and the choice falls to the
        // steps after the switch.
        selections.erase(remembered);
        break;
      case NavigationSelection::Kind::Invites:
        if (!space) {
          state.main_view = MainView::Invitations;
          state.invites.error.reset();
          return;
        }
        selections.erase(remembered);
        break;
      case NavigationSelection::Kind::SpacePreview:
        if (space) {
          state.previewed_room_id = selection.room_id;
          clear_conversation(state);
          return;
        }
        selections.erase(remembered);
        break;
      case NavigationSelection::Kind::Empty: break;
    }
  }

  if (auto selected = state.selected_index(); selected && index.in_scope(state.scope, state.rooms[*selected])) {
    // A preview opened by this function has emptied the conversation, so the room goes through the
    // whole opening instead of only getting its kept messages back.
    if (was_previewing) return show_room_at(u, *selected);
    // The room stays open: its kept messages come back, scrolled to the newest.
    timeline::restore_cached_timeline(u, state.rooms[*selected].id);
    TimelineState& t = state.timeline;
    t.scroll_request = {t.scroll_request.number + 1, {}};
    t.scroll = {};
    return;
  }

  std::optional<std::size_t> first, first_voice;
  // Ends at the first conversation that is not a voice channel and keeps the earliest voice
  // channel as a fallback. With in-scope rooms invite, voice, text, first_voice is 1 and first is
  // 2, so room 2 opens; with voice, voice it is room 0, shown without a join.
  for (std::size_t i = 0; i < state.rooms.size() && !first; ++i) {
    const RoomSummary& room = state.rooms[i];
    if (room.kind == RoomKind::Invite || room.kind == RoomKind::Space || !index.in_scope(state.scope, room)) continue;
    if (!is_voice(state, room)) first = i;
    else if (!first_voice) first_voice = i;
  }
  if (first) return select_room_at(u, *first);
  if (first_voice) return show_room_at(u, *first_voice);
  // Nothing in the scope can be opened, so the selection is dropped; otherwise
  // current_navigation_selection would still report the old room in the Home view.
  state.selected_room_id.reset();
  state.main_view = state.scope.kind == NavigationScope::Kind::Home && any_invitation(state) ? MainView::Invitations : MainView::Home;
  state.invites.error.reset();
  clear_conversation(state);
}

}  // namespace tovren::ui::navigation
