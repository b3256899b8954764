#include "ui/sidebar/sidebar_builder.h"

#include <algorithm>

#include "ui/lists/derived_lists.h"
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
  auto row_for = [&](const RoomSummary& room, const char* section) {
    ChannelRow row;
    row.room_id = room.id;
    row.name = room.kind == RoomKind::Direct ? direct_partner_name(root, room, nullptr) : room.name;
    row.kind = effective_room_kind(root, room);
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
  // Text channels first, then voice channels, each in room-list order. A room both sections would
  // take (its own kind is text, a hierarchy calls it voice) is drawn once, as a voice channel.
  for (const auto& room : root.rooms)
    if (listed_in_text_section(root, index, room) && !listed_in_voice_section(root, index, room))
      s.rows.push_back(row_for(room, room.kind == RoomKind::Direct ? "Direct messages" : "Text channels"));
  // The current space's hierarchy lists its own text rooms after those, in hierarchy order. Only the
  // joined ones are drawn so far: a room not joined yet opens as a preview, which is not built.
  if (root.scope.kind == NavigationScope::Kind::Space) {
    if (auto cached = root.space_hierarchies.find(root.scope.space_id); cached != root.space_hierarchies.end()) {
      for (const SpaceRoomSummary& entry : cached->second) {
        if (entry.kind != RoomKind::Text) continue;
        const RoomSummary* room = root.room_by_id(entry.room_id);
        if (room && !listed_in_voice_section(root, index, *room) &&
            std::none_of(s.rows.begin(), s.rows.end(), [&](const ChannelRow& r) { return r.room_id == room->id; }))
          s.rows.push_back(row_for(*room, "Text channels"));
      }
    }
  }
  for (const auto& room : root.rooms)
    if (listed_in_voice_section(root, index, room)) s.rows.push_back(row_for(room, "Voice channels"));
  return s;
}

}  // namespace tovren::ui
