/*
 * Builds the whole rail from the root state and the call in one pass: direct chats first, then
 * spaces, then the fixed buttons and the tooltip. The order matters, because the number of direct
 * chats shown sets where the spaces start, and both numbers set the height. One scope index serves
 * every unread and call lookup of the build. The vertical positions are computed here, so a change
 * to the rail's layout has to be matched in these constants.
 */
#include "ui/rail/rail_builder.h"

#include <QString>

#include <algorithm>

#include "ui/avatar/generated_avatar.h"
#include "ui/app/room_rules.h"

namespace tovren::ui {

ServerRailSnapshot build_server_rail_snapshot(const RootState& root, const CallSnapshot& call) {
  ServerRailSnapshot s;
  ScopeIndex index(root);
  const std::optional<RailTooltip>& tip = root.rail.tooltip;
  // False for every item while there is no tooltip.
  auto hovered = [&](std::string_view item_id) { return tip && tip->item_id == item_id; };
  // Set only once the call is connected; until then no space is marked as holding the user's own
  // call.
  if (call.phase == CallPhase::Connected) s.voice_room_id = call.call_room_id;
  s.update_available = root.rail.update_available;
  // The update button takes one 48-pixel slot at the top and pushes everything below it down.
  float offset = root.rail.update_available ? 48.0f : 0.0f;
  const RoomSummary* selected = root.selected_room();
  // The current scope's own column: a conversation, or the empty view of a scope where nothing is
  // open (a new space, the direct messages without chats). The rail marks that scope.
  const bool scope_view = root.main_view == MainView::Conversation || root.main_view == MainView::Home;
  bool in_direct_conversation = root.main_view == MainView::Conversation && root.scope.kind == NavigationScope::Kind::Direct;
  // The direct chat being read gets no slot of its own while the direct scope is open. Under
  // another scope, or another main view, it is treated like the rest.
  const RoomSummary* left_out = in_direct_conversation && selected && selected->kind == RoomKind::Direct ? selected : nullptr;
  std::size_t counted = 0;
  for (const auto& room : root.rooms) {
    if (room.kind != RoomKind::Direct) continue;
    DirectRailItem item;
    item.room_id = room.id;
    item.element_id = "unread-direct-" + room.id;
    std::string partner;
    item.name = direct_partner_name(root, room, &partner);
    item.initial = avatar::name_initial(item.name);
    // Without a known partner the room id stands in, so the field is filled either way.
    item.avatar_for = partner.empty() ? room.id : partner;
    // The room's own picture wins; otherwise the partner's is looked up among the members, and the
    // handle stays at its default if they are not found.
    if (room.avatar_url) {
      item.avatar = loaded_image(root, room.avatar_url);
    } else {
      for (const auto& m : room.members)
        if (m.user_id == partner) item.avatar = loaded_image(root, m.avatar_url);
    }
    // A room marked unread by hand shows at least 1: unread 0 gives 1, unread 5 stays 5.
    item.badge = std::max<std::uint64_t>(room.unread, room.marked_unread ? 1 : 0);
    // Compared by address, so selected_room has to point into root.rooms.
    item.selected = in_direct_conversation && selected == &room;
    item.focused = root.keyboard_focus_id == item.element_id;
    item.hovered = hovered(item.element_id);
    // Only chats that get a slot advance the count, so the column has no gaps. The others are
    // still added, with shown false and y 0, and the view filters them out.
    if (has_activity(room) && &room != left_out) {
      item.y = offset + 108 + 48 * static_cast<float>(counted);
      item.shown = true;
      ++counted;
    }
    s.direct_items.push_back(std::move(item));
  }
  std::size_t i = 0;
  for (const auto& room : root.rooms) {
    if (room.kind != RoomKind::Space) continue;
    SpaceRailItem item;
    item.room_id = room.id;
    item.element_id = "space-" + room.id;
    item.name = room.name;
    item.avatar = loaded_image(root, room.avatar_url);
    NavigationScope scope{NavigationScope::Kind::Space, room.id};
    ScopeActivity activity = scope_activity(root, index, scope);
    item.highlights = activity.highlights;
    item.unread = activity.unread;
    // With the update button and two direct chats shown, the chats sit at 48 + 108 = 156 and 204,
    // and the first space at 48 + 117 + 96 = 261, the next at 309.
    item.y = offset + 117 + 48 * static_cast<float>(counted) + 48 * static_cast<float>(i);
    item.current = scope_view && root.scope == scope;
    item.focused = root.keyboard_focus_id == item.element_id;
    item.hovered = hovered(item.element_id);
    const RoomSummary* call_room = s.voice_room_id ? root.room_by_id(*s.voice_room_id) : nullptr;
    // The user's own call takes precedence: other rooms' participants are looked at only when it
    // is not in this space.
    if (call_room && index.in_scope(scope, *call_room)) {
      item.call = SpaceCallState::OwnCall;
    } else {
      for (const auto& other : root.rooms)
        if (!other.participant_ids.empty() && index.in_scope(scope, other)) item.call = SpaceCallState::CallActive;
    }
    s.space_items.push_back(std::move(item));
    ++i;
  }
  // The position one further space would get: 48 + 117 + 96 + 144 = 405 for the example above with
  // three spaces.
  s.height = offset + 117 + 48 * static_cast<float>(counted) + 48 * static_cast<float>(i);
  s.discover_tooltip_y = s.height;
  // Summed over the rooms rather than the scopes, so a room listed in several spaces counts once.
  // Invitations are left out, and the sum stops at the type's limit instead of wrapping.
  for (const auto& room : root.rooms)
    if (room.kind != RoomKind::Invite) s.total_highlights = saturating_add(s.total_highlights, room.highlights);
  ScopeActivity direct = scope_activity(root, index, {NavigationScope::Kind::Direct, {}});
  s.direct_highlights = direct.highlights;
  s.direct_unread = direct.unread;
  s.home_unread = scope_activity(root, index, {NavigationScope::Kind::Home, {}}).unread;
  s.signed_out = !root.workspace_shown();
  bool home_scope = root.scope.kind == NavigationScope::Kind::Home;
  // Invitations light the button of whichever scope they were opened from, home or direct;
  // mentions light only home.
  s.home_active = home_scope && (scope_view || root.main_view == MainView::Invitations || root.main_view == MainView::Mentions);
  s.direct_active = (scope_view || root.main_view == MainView::Invitations) && root.scope.kind == NavigationScope::Kind::Direct;
  s.discover_active = root.main_view == MainView::Directory;
  s.home_focused = root.keyboard_focus_id == "home";
  s.direct_focused = root.keyboard_focus_id == "direct";
  s.add_space_focused = root.keyboard_focus_id == "add-space";
  s.discover_focused = root.keyboard_focus_id == "discover";
  s.home_hovered = hovered("home");
  s.direct_hovered = hovered("direct");
  s.add_space_hovered = hovered("add-space");
  s.discover_hovered = hovered("discover");
  // Without a tooltip, tooltip_y stays empty, which differs from a label at position 0.
  if (tip) {
    s.tooltip_label = tip->label;
    s.tooltip_y = tip->y;
  }
  // The add-space menu creates and joins on the homeserver: the sample workspace has none.
  if (!root.session) s.add_space = {false, "Creating or joining a community needs a signed-in account"};
  // Nor has the settings window, which the signed-out settings button opens.
  // Opens the settings window, which the sample workspace does not have.
  if (root.demo_mode) s.settings = {false, "Settings is not available in the demo"};
  return s;
}

}  // namespace tovren::ui
