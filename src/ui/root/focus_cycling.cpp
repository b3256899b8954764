/*
 * Moves the keyboard focus in two ways: control by control, inside the topmost layer or along the
 * window's own focus chain, and region by region across the window. Both do nothing while a kit
 * modal surface is open, and region moves also stop while any layer is open. A region move finds
 * the candidate items by object name, works out which one holds the focus, and lets
 * next_focus_region choose from that and a description of the layout. Both finish by recording the
 * item that really has the focus in the keyboard state.
 */
#include "ui/root/focus_cycling.h"

#include <QQuickItem>
#include <QQuickWindow>

#include "ui/root/layer_focus_stack.h"
#include "ui/app/overlay_layers.h"
#include "ui/layers/region_cycling.h"
#include "ui/app/room_rules.h"
#include "ui/preview/join_preview_builder.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

namespace {

// With nothing focused the walk starts from the content item, so the first Tab still lands
// somewhere. The tab reason passed on tells the receiving control which direction the focus came
// from.
void step_window_focus(QQuickWindow* window, bool forward) {
  QQuickItem* current = window->activeFocusItem();
  if (!current) current = window->contentItem();
  if (QQuickItem* next = current->nextItemInFocusChain(forward))
    next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

}  // namespace

bool cycle_control(Tovren& root, bool backwards) {
  QQuickWindow* window = root.window();
  if (!window || kit_modal_surface_open(window)) return false;
  QString top = root.topmost_layer();
  QQuickItem* content = window->contentItem();
  // The layer's end marker is named after the layer: a layer "x" has "x-focus-end". If the named
  // layer has no item in the window, the focus steps through the window chain instead. Note the
  // opposite flags: the layer call takes `backwards`, the window call takes forward.
  if (QQuickItem* layer = top.isEmpty() ? nullptr : find_item_by_name(content, top))
    cycle_focus_in_layer(layer, find_item_by_name(layer, top + QStringLiteral("-focus-end")), backwards);
  else
    step_window_focus(window, !backwards);
  root.state().keyboard.last_focus = window->activeFocusItem();
  return true;
}

void cycle_region(Tovren& root, bool backwards) {
  QQuickWindow* window = root.window();
  if (!window || kit_modal_surface_open(window) || !root.topmost_layer().isEmpty()) return;
  const RootState& state = root.state();
  QQuickItem* content = window->contentItem();
  auto find = [content](const char* name) { return find_item_by_name(content, QString::fromLatin1(name)); };
  QQuickItem* start = find("tovren-root");
  QQuickItem* sidebar = find("channel-list");
  QQuickItem* composer = find("composer-input");
  // The message search panel's query field, while the panel shows it.
  QQuickItem* search = state.search_panel.open ? find_item_by_name(content, QStringLiteral("search-query"), true) : nullptr;
  QQuickItem* focused = window->activeFocusItem();
  // Stays empty when the focus is in none of the three regions, or nowhere at all.
  std::optional<FocusRegion> current;
  // The sidebar's list hands its focus to its current row, so the sidebar region counts as focused
  // while the focus is anywhere inside the list.
  if (focused && sidebar && contains_item(sidebar, focused)) current = FocusRegion::Sidebar;
  else if (focused && focused == composer) current = FocusRegion::Composer;
  else if (focused && search && focused == search) current = FocusRegion::Search;
  const RoomSummary* room = state.selected_room();
  // The panel counts as open only if its query field was found, so an open flag without a field
  // never makes the search a stop.
  RegionContext context;
  context.main_view = static_cast<int>(state.main_view);
  context.window_width = window->width();
  // The panel takes the conversation's place in a narrow window and in its full view, except while
  // a hit's conversation is shown beside it.
  context.search_panel_open = search != nullptr;
  context.search_expanded = state.search_panel.full_view;
  context.search_result_beside = state.search_panel.result_opened;
  CallSnapshot call = root.call_controller().snapshot_call_state();
  const bool previewing = preview::previewed_hierarchy_room(state) != nullptr;
  // `room` may be null, so each test that reads it checks it first; the call counts only when it
  // is not idle and belongs to the selected room.
  context.composer_reachable =
      composer_reachable(state.main_view == MainView::Conversation, previewing, room != nullptr,
                         room && effective_room_kind(state, *room) == RoomKind::Voice,
                         room && call.phase != CallPhase::Idle && call.call_room_id == room->id, root.call_chat_hidden());
  // A chosen region whose item was not found leaves the focus where it was.
  switch (next_focus_region(context, current, backwards)) {
    case FocusRegion::Sidebar:
      if (sidebar) sidebar->forceActiveFocus(Qt::OtherFocusReason);
      break;
    case FocusRegion::Composer:
      if (composer) composer->forceActiveFocus(Qt::OtherFocusReason);
      break;
    case FocusRegion::Search:
      if (search) search->forceActiveFocus(Qt::OtherFocusReason);
      break;
    case FocusRegion::WindowStart:
      if (start) {
        // The root item takes the focus first so that one step forward lands on the first control
        // after it. The step is forward for Shift+F6 too.
        start->forceActiveFocus(Qt::OtherFocusReason);
        step_window_focus(window, true);
      }
      break;
  }
  root.state().keyboard.last_focus = window->activeFocusItem();
}

}  // namespace tovren::ui
