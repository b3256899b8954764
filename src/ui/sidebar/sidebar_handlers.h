// What the channel sidebar's events do to the root state: opening rooms, its header and row
// menus, and the room operations they start. Work of services that live elsewhere leaves through
// the root's request signals as effects.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "ui/app/root_update.h"
#include "ui/session_port/room_actions.h"

namespace tovren::ui::sidebar {

// Opens a room of the list by id (unknown ids: nothing changes).
void open_room(RootUpdate& u, const std::string& room_id);
// Opens a room by id, previewing it when it is not in the room list.
void open_room_by_id(RootUpdate& u, const std::string& room_id);
// A row of the current space's hierarchy: a joined room opens, any other becomes the space's
// previewed room.
void open_hierarchy_room(RootUpdate& u, const std::string& room_id);
// A quick action of the current scope, by its element id; false when the scope does not offer it
// or it is not available yet.
bool choose_quick_action(RootUpdate& u, const std::string& action_id);

void toggle_header_menu(RootUpdate& u);
void toggle_room_menu(RootUpdate& u, const std::string& room_id);
// Marks every room of the current scope read (signed in only) and asks for the read receipts.
void mark_all_read(RootUpdate& u);
// "Copy Link": signed in, the permalink task runs and its outcome fills the clipboard.
void copy_link_from_header(RootUpdate& u, const std::string& room_id);
void copy_link_from_room_menu(RootUpdate& u, const std::string& room_id);
void apply_room_permalink(RootUpdate& u, Result<std::string> link);
void copy_room_id(RootUpdate& u, const std::string& room_id);
void open_notification_settings(RootUpdate& u, const std::string& room_id);
void leave_from_header(RootUpdate& u, const std::string& room_id);
// Leaves a room of the list (others: nothing); signed in, the leave task runs.
void leave_room(RootUpdate& u, const std::string& room_id);
// Installs the list read after the leave; a selection that is gone is found again by position.
void apply_leave_result(RootUpdate& u, port::LeaveOutcome out);
void remove_from_space(RootUpdate& u, const std::string& room_id, const std::string& space_id);
void apply_removal_result(RootUpdate& u, port::RemovalOutcome out);
// A chosen entry of the open room menu or scope menu, by its element id; false when the menu is
// not open or the entry cannot be chosen (not offered, or not available yet).
bool choose_room_menu_entry(RootUpdate& u, const std::string& room_id, const std::string& entry_id);
bool choose_scope_menu_entry(RootUpdate& u, const std::string& entry_id);
void show_invitations(RootUpdate& u);
void show_mentions(RootUpdate& u);
// Searches the messages of a room (empty: the whole account, with the panel's filters kept).
void search_messages(RootUpdate& u, const std::string& room_id);
void refresh_space(RootUpdate& u, const std::string& space_id);
void reload_rooms(RootUpdate& u);

}  // namespace tovren::ui::sidebar
