// The channel sidebar's snapshot from the root state.
#pragma once

#include <string>
#include <vector>

#include "call/call_controller.h"
#include "ui/app/root_state.h"
#include "ui/sidebar/sidebar_snapshot.h"

namespace tovren::ui {

// `call` sets the room kept free for the user widget, which grows during a call.
ChannelSidebarSnapshot build_channel_sidebar_snapshot(const RootState& root, const CallSnapshot& call);
// Without a call.
ChannelSidebarSnapshot build_channel_sidebar_snapshot(const RootState& root);

class ScopeIndex;

// The room whose row shows selected: the open conversation's, unless a space's preview is shown.
const RoomSummary* sidebar_selected_room(const RootState& root);
// A joined room's row in `section` ("room-" + id; the hierarchy and voice lists rename it). `call`
// adds the own user to the people of its room's call (a patch, which knows no call, passes none).
ChannelRow channel_row_for(const RootState& root, const ScopeIndex& index, const RoomSummary& room,
                           const RoomSummary* selected, const char* section, const CallSnapshot& call = CallSnapshot{});

// The Direct scope's rows, newest activity first, then by the lower-cased name (its bytes), then
// by the room's place in the list.
void order_direct_rows(const RootState& root, std::vector<ChannelRow>& rows);
// Whether the rows of these changed rooms can be patched where they stand: not while the Direct
// scope, which orders its rows by activity and name, shows a changed direct chat.
bool row_patches_keep_order(const RootState& root, const std::vector<std::string>& changed_rooms);

// The quick actions of a scope: Home's create, join and search entries, Direct's new chat, and a
// space's create and add entries for a user who may manage its children (none otherwise).
std::vector<SidebarAction> quick_actions_for(const NavigationScope& scope, bool can_manage_space_children, bool signed_in);

}  // namespace tovren::ui
