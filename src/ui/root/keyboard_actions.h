// The window-wide keyboard: the program's actions, Escape, the context-menu key and the
// list keys, run on the root view. Each returns whether the key was used, so the caller stops it.
#pragma once

#include <QString>

#include <string_view>

class QQuickItem;

namespace tovren::ui {

class Tovren;

// An action of the key bindings ("tovren::NextRegion", ...). An action whose view is not in
// the window yet (the quick switcher, the search panel, the settings window with its shortcuts
// page) is taken and does nothing.
bool run_key_action(Tovren& root, std::string_view action);

// Escape: closes the topmost open thing (see escape_order.h).
bool handle_escape(Tovren& root);
// The context-menu key (Menu with or without Shift, Shift+F10) on a row that has a menu.
bool open_focused_row_menu(Tovren& root);
// The room whose row menu the item (or an item around it) opens; empty when none.
QString context_menu_room(const QQuickItem* item);
// Tab in a text input: the composer's Tab, or the next control.
bool handle_input_tab(Tovren& root, bool backwards);
// Enter, Up and Down for the open list that takes them.
bool handle_list_key(Tovren& root, int key, bool secondary);

}  // namespace tovren::ui
