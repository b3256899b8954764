// The channel sidebar's slice of the root state: which of its menus and popups is open.
#pragma once

#include <optional>
#include <string>

namespace tovren::ui {

struct SidebarState {
  bool header_menu_open = false;
  std::optional<std::string> room_menu_id;             // the room whose row menu is open
  std::optional<std::string> notification_popup_room;  // "channel-notifications-popup"
};

}  // namespace tovren::ui
