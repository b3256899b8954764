#include "ui/sidebar/sidebar_builder.h"

#include <string_view>

#include "ui/root/room_rules.h"

namespace tovren::ui {

ChannelSidebarSnapshot build_channel_sidebar_snapshot(const RootState& root) {
  ChannelSidebarSnapshot s;
  s.signed_out = !root.workspace_shown();
  s.header_menu_open = root.sidebar.header_menu_open;
  // The quick switcher has no view yet, so its button opens nothing.
  s.find_conversation = not_available_yet("Finding a conversation");
  s.scope_menu = scope_menu_entries(root.scope);
  switch (root.scope.kind) {
    case NavigationScope::Kind::Home: s.title = "Home"; break;
    case NavigationScope::Kind::Direct: s.title = "Direct messages"; break;
    case NavigationScope::Kind::Space: {
      const RoomSummary* space = root.room_by_id(root.scope.space_id);
      s.title = space ? space->name : root.scope.space_id;
      break;
    }
  }
  const RoomSummary* selected = root.main_view == MainView::Conversation ? root.selected_room() : nullptr;
  ScopeIndex index(root);
  auto row_for = [&](const RoomSummary& room, RoomKind kind, const char* section) {
    ChannelRow row;
    row.room_id = room.id;
    row.name = room.kind == RoomKind::Direct ? direct_partner_name(root, room, nullptr) : room.name;
    row.kind = kind;
    row.section = section;
    row.unread = room.unread;
    row.highlights = room.highlights;
    row.unread_flag = has_activity(room) && &room != selected;
    row.selected = &room == selected;
    row.menu_open = root.sidebar.room_menu_id == room.id;
    row.menu = room_menu_for(root, room.id);
    row.participant_names = room.participant_names;
    row.avatar = loaded_image(root, room.avatar_url);
    return row;
  };
  // Text channels first, then voice channels, each in room-list order.
  for (const char* pass : {"Text channels", "Voice channels"}) {
    bool voice_pass = std::string_view(pass) == "Voice channels";
    for (const auto& room : root.rooms) {
      if (!index.in_scope(root.scope, room)) continue;
      RoomKind kind = effective_room_kind(root, room);
      if (kind == RoomKind::Direct) {
        if (!voice_pass) s.rows.push_back(row_for(room, kind, "Direct messages"));
        continue;
      }
      if ((kind == RoomKind::Voice) == voice_pass) s.rows.push_back(row_for(room, kind, pass));
    }
  }
  return s;
}

}  // namespace tovren::ui
