/*
 * Closes the sidebar's and rail's menus, reading their state before clearing it so the result
 * tells whether one was open.
 */
#include "ui/root/view_events.h"

namespace tovren::ui {

bool close_transient_menus(RootUpdate& u) {
  RootState& s = u.state;
  bool open = s.sidebar.header_menu_open || s.sidebar.room_menu_id || s.rail.open_space_menu;
  s.sidebar.header_menu_open = false;
  s.sidebar.room_menu_id.reset();
  s.rail.open_space_menu.reset();
  return open;
}

}  // namespace tovren::ui
