// What the space rail's events do to the root state: scopes, direct chats, mentions, the room
// directory and the space menus.
#pragma once

#include <string>

#include "ui/app/root_update.h"

namespace tovren::ui::rail {

// "home", "direct" or a space id; the scope's remembered place (else its first room) opens, so the
// conversation column follows the rail. A space's hierarchy is loaded too (at most once per 30 s),
// so its rooms that the room list does not know reach the sidebar.
void select_scope(RootUpdate& u, const std::string& scope);
void open_direct_message(RootUpdate& u, const std::string& room_id);
void open_mentions(RootUpdate& u);
// The "+" of the rail: the add-space menu (create a space, or join one by its address).
void open_add_space_menu(RootUpdate& u);
// Once that menu has opened: the rail's floating label goes under it.
void cover_tooltip_with_space_menu(RootUpdate& u);
// The discover page, searching again with what its last visit left.
void open_room_directory(RootUpdate& u);
// The pointer entering (hovered) or leaving an item: entering makes it the rail's floating label;
// leaving clears the label only while it is still that item's, so a leave that arrives after the
// next item's enter keeps the new label.
void hover_item(RootUpdate& u, const std::string& item_id, const std::string& label, float y, bool hovered);

}  // namespace tovren::ui::rail
