// The entries of the sidebar's two menus: a row's room menu and the scope header's menu. Which
// entries a menu holds, in what order, and whether each can be chosen yet are decided here; the
// view draws the list as it is and hands a chosen entry's id back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/regions/control_availability.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

struct MenuEntry {
  std::string id;  // the element id: the row's id and the entry's suffix, or the scope menu's id
  std::string label;
  bool destructive = false;  // drawn in the warning colours
  ControlAvailability availability;

  bool operator==(const MenuEntry&) const = default;
};

// What a row offers in its room menu.
struct RoomMenuOffer {
  bool room_actions = true;   // "Room Settings" and "Leave room"
  bool notifications = true;  // "Notifications"
  std::optional<std::string> manageable_space_id;  // "Remove from Space"
};

// The suffixes that follow the row's element id.
inline constexpr const char* room_menu_copy_link = "-copy-link";
inline constexpr const char* room_menu_copy_id = "-copy-id";
inline constexpr const char* room_menu_notifications = "-notifications";
inline constexpr const char* room_menu_settings = "-settings";
inline constexpr const char* room_menu_remove_space = "-remove-space";
inline constexpr const char* room_menu_leave = "-leave";

std::vector<MenuEntry> room_menu_entries(const std::string& element_id, const RoomMenuOffer& offer);

// The room menu of a room as its row offers it: a room of the list, or a text room of the current
// space's cached hierarchy that the user has not joined (empty for any other room).
std::vector<MenuEntry> room_menu_for(const RootState& root, const std::string& room_id);

// The scope menu's entries: "Mark as Read" everywhere, the space's own entries in a space (its
// "Invite" only with a session to send the invitation).
std::vector<MenuEntry> scope_menu_entries(const NavigationScope& scope, bool signed_in);

// The current space's id when the user may manage its children, else none.
std::optional<std::string> manageable_space_id(const RootState& root);

// A row's element id (its objectName), from which its menu's ids derive.
std::string room_element_id(const std::string& room_id);

// The current space's cached hierarchy entry of a text room not in the room list, if any.
const SpaceRoomSummary* unjoined_space_text_room(const RootState& root, const std::string& room_id);

}  // namespace tovren::ui
