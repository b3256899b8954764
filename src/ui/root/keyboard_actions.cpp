/*
 * Turns window-wide keys into changes of the root's state and reports whether each key was used.
 * KeyDispatcher calls the Escape, row-menu, Tab and list-key handlers directly, and a false result
 * lets it carry on with the key. Facts that the root state does not hold, such as an open kit
 * dialog or a ringing call, are read from the window and the call controller first and handed to
 * the update. Focus moves go through the focus cycling helpers instead of an update.
 */
#include "ui/root/keyboard_actions.h"

#include <QQuickItem>
#include <QQuickWindow>

#include "ui/root/completion_keys.h"  // mentions and emoji: Tab completes
#include "ui/keyboard/escape_order.h"
#include "ui/root/focus_cycling.h"
#include "ui/root/layer_focus_stack.h"
#include "ui/keyboard/main_window_keys.h"
#include "ui/keyboard/quick_switch_toggle.h"
#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/layers/layers_builder.h"
#include "ui/root/tovren.h"
#include "ui/settings/settings_window_handlers.h"
#include "ui/search/search_handlers.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::ui {

namespace {

// Runs a handler in one update; the regions are pushed only when it used the key.
template <class Handler>
bool run_if_used(Tovren& root, Handler handler) {
  RootUpdate step(root.state());
  bool used = handler(step);
  if (used) root.finish_update(step);
  return used;
}

}  // namespace

// Only the two Tab actions can return false. NextControl tries completion first, and the focus
// moves only when nothing was completed.
bool run_key_action(Tovren& root, std::string_view action) {
  if (action == "tovren::NextControl") return complete_with_tab(root) || cycle_control(root, false);
  if (action == "tovren::PreviousControl") return cycle_control(root, true);
  if (action == "tovren::NextRegion" || action == "tovren::PreviousRegion") {
    cycle_region(root, action == "tovren::PreviousRegion");
    return true;
  }
  if (action == "tovren::SearchMessages" || action == "tovren::SearchAllMessages") {
    const bool all = action == "tovren::SearchAllMessages";
    const search::SearchOpening window{kit_modal_surface_open(root.window()),
                                       root.call_controller().snapshot_call_state().ringing_incoming_call};
    root.update([all, window](RootUpdate& u) {
      if (all) search::open_search_all_rooms(u, false, window);
      else search::open_search_for_room(u, search::searchable_selected_room(u.state), window);
    });
    return true;
  }
  if (action == "tovren::QuickSwitch") {
    const QuickSwitchWindow window{kit_modal_surface_open(root.window()),
                                   root.call_controller().snapshot_call_state().ringing_incoming_call};
    root.update([&](RootUpdate& u) { toggle_quick_switch(u, window); });
    return true;
  }
  if (action == "tovren::OpenSettings" || action == "tovren::OpenShortcuts") {
    const bool shortcuts = action == "tovren::OpenShortcuts";
    std::optional<std::string_view> top =
        topmost_overlay_layer(current_layer_states(root.state(), root.call_controller().snapshot_call_state()));
    // With no kit dialog open, this is true when no layer is open or the settings layer is on top;
    // any other topmost layer makes it false.
    const bool window_free = !kit_modal_surface_open(root.window()) && (!top || *top == "settings-overlay");
    root.update([&](RootUpdate& u) { settings::open_settings_from_keyboard(u, shortcuts, window_free); });
    return true;
  }
  // A name that matches no branch still counts as used.
  return true;
}

bool handle_escape(Tovren& root) {
  EscapeContext context;
  context.kit_modal_open = kit_modal_surface_open(root.window());
  context.ringing_call = root.call_controller().snapshot_call_state().ringing_incoming_call;
  context.emoji_completion_open = root.emoji_suggestions() && root.emoji_suggestions()->open();  // Emoji
  return run_if_used(root, [&](RootUpdate& u) { return dismiss_topmost_overlay(u, context); });
}

// The nearest item with a non-empty id wins. An item without the property reads as an empty
// string, so the walk goes on to its parent; a null item gives an empty result.
QString context_menu_room(const QQuickItem* item) {
  for (const QQuickItem* it = item; it; it = it->parentItem()) {
    QString room = it->property("contextMenuRoomId").toString();
    if (!room.isEmpty()) return room;
  }
  return {};
}

bool open_focused_row_menu(Tovren& root) {
  QQuickWindow* window = root.window();
  if (!window || kit_modal_surface_open(window)) return false;
  QString room = context_menu_room(window->activeFocusItem());
  if (room.isEmpty()) return false;
  // Opening the menu is only a state change: the id set here names the room whose menu shows.
  root.update([&](RootUpdate& u) { u.state.sidebar.room_menu_id = room.toStdString(); });
  return true;
}

bool handle_input_tab(Tovren& root, bool backwards) {
  // Mentions and emoji: Tab in the composer completes an open "@name", then an open ":name";
  // otherwise it moves on.
  if (!backwards && complete_with_tab(root)) return true;
  return cycle_control(root, backwards);
}

bool handle_list_key(Tovren& root, int key, bool secondary) {
  // The arrows in an open quick switcher move its highlight and change nothing else.
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && root.state().layers.quick_switcher) {
    // This step is finished even when the highlight did not move, unlike in run_if_used. Enter
    // does not come this way, even with the switcher open.
    RootUpdate step(root.state());
    bool used = key == Qt::Key_Up ? handle_up_key(step) : handle_down_key(step);
    root.finish_quick_switch_update(step);
    return used;
  }
  return run_if_used(root, [&](RootUpdate& u) {
    if (key == Qt::Key_Up) return handle_up_key(u);
    if (key == Qt::Key_Down) return handle_down_key(u);
    // Any key other than Up and Down lands here as Enter, and only Enter looks at `secondary`.
    return handle_enter_key(u, secondary);
  });
}

}  // namespace tovren::ui
