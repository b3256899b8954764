/*
 * Builds the entries of a row's room menu and of the scope header's menu. For a room, the room
 * list, the current scope and the cached space hierarchy decide what is offered, and
 * room_menu_entries turns that offer into an ordered list. Nothing here changes the state, so the
 * handlers can build the same list again to check a chosen id.
 */
#include "ui/sidebar/sidebar_menus.h"

#include "ui/app/room_rules.h"

namespace tovren::ui {

namespace {
MenuEntry entry(std::string id, std::string label, bool destructive = false, ControlAvailability availability = {}) {
  return {std::move(id), std::move(label), destructive, std::move(availability)};
}
}  // namespace

std::vector<MenuEntry> room_menu_entries(const std::string& element_id, const RoomMenuOffer& offer) {
  std::vector<MenuEntry> entries;
  // The two copy entries do not depend on the offer: an unjoined room in a space the user cannot
  // manage gets just these.
  entries.push_back(entry(element_id + room_menu_copy_link, "Copy Link"));
  entries.push_back(entry(element_id + room_menu_copy_id, "Copy Room ID"));
  if (offer.notifications) entries.push_back(entry(element_id + room_menu_notifications, "Notifications"));
  if (offer.room_actions) entries.push_back(entry(element_id + room_menu_settings, "Room Settings"));
  // The space id only decides whether the entry appears. It is not stored in the entry; the
  // handler takes the space from the scope.
  if (offer.manageable_space_id) entries.push_back(entry(element_id + room_menu_remove_space, "Remove from Space", true));
  if (offer.room_actions) entries.push_back(entry(element_id + room_menu_leave, "Leave room", true));
  return entries;
}

std::vector<MenuEntry> room_menu_for(const RootState& root, const std::string& room_id) {
  const RoomSummary* room = root.room_by_id(room_id);
  if (!room) {
    // A text room the current space lists but the user has not joined: its link, its id and, for
    // a manager of the space, its removal from it.
    if (!unjoined_space_text_room(root, room_id)) return {};
    return room_menu_entries(room_element_id(room_id), {false, false, manageable_space_id(root)});
  }
  // One flag governs both settings and leaving, so a direct chat gets neither, but keeps its
  // notifications entry.
  const bool direct = effective_room_kind(root, *room) == RoomKind::Direct;
  return room_menu_entries(room_element_id(room_id), {true, !direct, manageable_space_id(root)});
}

std::vector<MenuEntry> scope_menu_entries(const NavigationScope& scope, bool signed_in) {
  std::vector<MenuEntry> entries{entry("sidebar-scope-mark-read", "Mark as Read")};
  if (scope.kind != NavigationScope::Kind::Space) return entries;
  // An invitation is sent by the homeserver, which the sample workspace has not.
  const ControlAvailability invite = signed_in ? ControlAvailability{} : ControlAvailability{false, "Inviting people needs a signed-in account"};
  entries.push_back(entry("sidebar-space-search", "Search messages"));
  entries.push_back(entry("sidebar-scope-invite", "Invite", false, invite));
  entries.push_back(entry("sidebar-scope-copy-link", "Copy Link"));
  entries.push_back(entry("sidebar-scope-settings", "Space Settings"));
  entries.push_back(entry("sidebar-scope-leave", "Leave Space", true));
  return entries;
}

std::optional<std::string> manageable_space_id(const RootState& root) {
  if (root.scope.kind != NavigationScope::Kind::Space) return std::nullopt;
  // The permission is known only from the space's own summary, so a space missing from the room
  // list counts as not manageable.
  const RoomSummary* space = root.room_by_id(root.scope.space_id);
  if (!space || !space->can_manage_space_children) return std::nullopt;
  return space->id;
}

// choose_room_menu_entry cuts a chosen id by this prefix's length, so menu ids must be built from
// this function too.
std::string room_element_id(const std::string& room_id) { return "room-" + room_id; }

// The result points into the cached hierarchy and holds only until that list changes. A room in
// the room list gives null even if the hierarchy names it as well, and so does a space without a
// cached hierarchy.
const SpaceRoomSummary* unjoined_space_text_room(const RootState& root, const std::string& room_id) {
  if (root.scope.kind != NavigationScope::Kind::Space || root.room_by_id(room_id)) return nullptr;
  auto hierarchy = root.space_hierarchies.find(root.scope.space_id);
  if (hierarchy == root.space_hierarchies.end()) return nullptr;
  for (const SpaceRoomSummary& entry : hierarchy->second)
    if (entry.room_id == room_id && entry.kind == RoomKind::Text) return &entry;
  return nullptr;
}

}  // namespace tovren::ui
