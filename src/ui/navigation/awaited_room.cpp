#include "ui/navigation/awaited_room.h"

#include <utility>

#include "ui/navigation/conversation_navigation.h"
#include "ui/navigation/navigation_root.h"
#include "ui/app/room_rules.h"

namespace tovren::ui::navigation {

namespace {

ShownPlace shown_place(const RootState& state) { return {state.scope, current_navigation_selection(state), state.main_view}; }

// Where a joined room lives: the direct messages for a direct chat, else the first space that
// holds it, else Home.
NavigationScope home_of(const RootState& state, const ScopeIndex& index, const RoomSummary& room) {
  if (room.kind == RoomKind::Direct) return {NavigationScope::Kind::Direct, {}};
  for (const RoomSummary& space : state.rooms) {
    if (space.kind != RoomKind::Space) continue;
    NavigationScope scope{NavigationScope::Kind::Space, space.id};
    if (index.in_scope(scope, room)) return scope;
  }
  return {};
}

// The scope the awaited room opens in, once the list holds it there.
std::optional<NavigationScope> arrival_scope(const RootState& state, const AwaitedRoom& awaited) {
  const RoomSummary* room = state.room_by_id(awaited.room_id);
  if (!room) return std::nullopt;
  if (awaited.space) {
    if (room->kind != RoomKind::Space) return std::nullopt;
    return NavigationScope{NavigationScope::Kind::Space, room->id};
  }
  if (room->kind == RoomKind::Invite || room->kind == RoomKind::Space) return std::nullopt;
  const ScopeIndex index(state);
  NavigationScope scope = awaited.scope ? *awaited.scope : home_of(state, index, *room);
  if (!index.in_scope(scope, *room)) return std::nullopt;
  return scope;
}

}  // namespace

void await_room(RootState& state, std::string room_id, std::optional<NavigationScope> scope) {
  state.navigation.awaited = AwaitedRoom{std::move(room_id), false, std::move(scope), std::nullopt};
}

void await_space(RootState& state, std::string space_id) {
  state.navigation.awaited = AwaitedRoom{std::move(space_id), true, std::nullopt, std::nullopt};
}

const std::string* awaited_room_id(const RootState& state) {
  return state.navigation.awaited ? &state.navigation.awaited->room_id : nullptr;
}

void open_awaited_room(RootUpdate& u) {
  RootState& state = u.state;
  std::optional<AwaitedRoom>& awaited = state.navigation.awaited;
  if (!awaited) return;
  if (awaited->place && *awaited->place != shown_place(state)) {
    awaited.reset();
    return;
  }
  if (std::optional<NavigationScope> scope = arrival_scope(state, *awaited)) {
    AwaitedRoom arrived = std::move(*awaited);
    awaited.reset();
    // Already shown (its scope opened it first): nothing to move.
    const bool shown = state.main_view == MainView::Conversation && state.scope == *scope &&
                       (arrived.space || state.selected_room_id == arrived.room_id);
    if (shown) return;
    std::optional<std::string> room_id;
    if (!arrived.space) room_id = std::move(arrived.room_id);
    navigate_to_room(u, std::move(*scope), room_id);
    // The room fills in without talking over the answer that opened it ("Invite accepted").
    if (room_id && state.selected_room_id == room_id) state.timeline.quiet_fill_room = room_id;
    return;
  }
  if (!awaited->place) awaited->place = shown_place(state);
}

}  // namespace tovren::ui::navigation
