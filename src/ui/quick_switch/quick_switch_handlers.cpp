/*
 * Opens, filters and closes the quick switcher, and carries out the entry the user picks. Opening
 * builds the candidate list once from the root state; later keystrokes only filter that stored
 * list, so a room that changes meanwhile is looked up again on activation. Activation copies the
 * target, closes the layer, then navigates, and last decides whether the composer gets the
 * keyboard.
 */
#include "ui/quick_switch/quick_switch_handlers.h"

#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

#include "ui/layers/layer_dismissal.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/navigation/space_hierarchy_load.h"
#include "ui/quick_switch/quick_switch_candidates.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_update.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::quick_switch {

namespace {

// Refills results, total and highlight together from the stored candidates and query, so the
// highlight cannot point past a list that just got shorter. With no matches it is still 0, and
// activation rejects that index.
void list_matches(QuickSwitchState& q) {
  QuickSwitchMatches matches = filter_quick_switch(q.candidates, q.query);
  q.results = std::move(matches.results);
  q.total = matches.total;
  q.highlighted = 0;
}

// A space's room the user has not joined: shown as a preview in that space.
void preview_space_room(RootUpdate& u, const std::string& space_id, const std::string& room_id) {
  RootState& state = u.state;
  // Recording and stashing come before the scope and room change, while the state still describes
  // the place being left.
  navigation::record_navigation_selection(state);
  timeline::stash_current_timeline(state);
  state.scope = {NavigationScope::Kind::Space, space_id};
  state.main_view = MainView::Conversation;
  state.previewed_room_id = room_id;
  // Recorded a second time, now that the state names the preview.
  navigation::record_navigation_selection(state);
  refresh_space_hierarchy(u, space_id, false);
}

}  // namespace

void open_quick_switch(RootUpdate& u) {
  RootState& state = u.state;
  // A switcher reopened while its exit still plays drops that pending close first.
  cancel_layer_close(state, layer_id);
  QuickSwitchState& q = state.quick_switch;
  q.query.clear();
  q.candidates = build_quick_switch_candidates(state);
  list_matches(q);
  state.layers.quick_switcher = true;
  // The input field holds its own text, so clearing the query in the state is not enough.
  u.request(effect::ReplaceInputText{InputName::QuickSwitch, {}});
  u.focus(input_id);
  // The step's end fetches the pictures of the entries (avatar::schedule_avatar_downloads).
}

void dismiss_quick_switch(RootUpdate& u) {
  if (u.state.layers.quick_switcher) dismiss_popup_layer(u, layer_id);
}

void change_quick_switch_query(RootUpdate& u, const std::string& query) {
  QuickSwitchState& q = u.state.quick_switch;
  q.query = query;
  list_matches(q);
}

void activate_quick_switch_entry(RootUpdate& u, std::size_t index) {
  RootState& state = u.state;
  if (!state.layers.quick_switcher || index >= state.quick_switch.results.size()) return;
  // A copy: the steps below may rebuild the lists.
  const QuickSwitchTarget target = state.quick_switch.results[index].target;
  // Closed before the target is looked at, so a room that has vanished still leaves the switcher
  // closed.
  dismiss_popup_layer(u, layer_id);
  using Kind = QuickSwitchTarget::Kind;
  switch (target.kind) {
    case Kind::Room: {
      const RoomSummary* room = state.room_by_id(target.room_id);
      if (!room) return;  // it left the room list meanwhile
      navigation::navigate_to_room(u, scope_for_room(state, *room), target.room_id);
      break;
    }
    case Kind::Space: navigation::navigate_to_room(u, {NavigationScope::Kind::Space, target.space_id}, std::nullopt); break;
    case Kind::Preview:
      // The entry may have been joined since the list was built; it then opens as a normal room of
      // that space.
      if (state.room_by_id(target.room_id))
        navigation::navigate_to_room(u, {NavigationScope::Kind::Space, target.space_id}, target.room_id);
      else
        preview_space_room(u, target.space_id, target.room_id);
      break;
    case Kind::Invitations: navigation::show_invites(u); break;
  }
  // Where a message can be written next, the composer takes the keyboard.
  const RoomSummary* selected = state.selected_room();
  // Judged by the state after navigating, not by the target: a space entry that led to a text room
  // qualifies, while a preview, a voice room or the invitations do not.
  if (state.main_view == MainView::Conversation && !state.previewed_room_id && selected &&
      (selected->kind == RoomKind::Text || selected->kind == RoomKind::Direct))
    u.request(effect::FocusAfterLayerClose{layer_id, QStringLiteral("composer-input")});
}

}  // namespace tovren::ui::quick_switch
