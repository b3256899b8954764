#include "ui/sidebar/sidebar_builder.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ui/lists/derived_lists.h"
#include "ui/root/room_rules.h"

namespace tovren::ui {

namespace {
// The line the sidebar shows while the scope has no text rows; `has_content` is whether the scope
// holds any room at all (its hierarchy's entries count in a space).
std::string empty_text_for(const RootState& root, bool has_content) {
  if (!root.workspace_shown()) return "Sign in to load rooms";
  if (!root.demo_mode) {
    const StartUpLoadState& load = root.loops.startup;
    if (!load.room_list_loaded) return "Loading rooms…";
    if (load.room_list_error) return "Couldn't load rooms";
    if (const auto& status = root.loops.connection_status) {
      switch (status->kind) {
        case ConnectionStatus::Kind::Syncing: return "Syncing rooms… Cached conversations are available while you wait.";
        case ConnectionStatus::Kind::Offline:
          return "Offline — no cached conversations here. Retry when your connection returns.";
        case ConnectionStatus::Kind::SignInRequired:
          return "This session has expired. Sign in again to update your conversations.";
      }
    }
  }
  if (root.scope.kind == NavigationScope::Kind::Direct) {
    const bool direct_invite = std::any_of(root.rooms.begin(), root.rooms.end(), [](const RoomSummary& r) {
      return r.kind == RoomKind::Invite && r.invite_is_direct;
    });
    return direct_invite ? "Your invitations are in Home → Invites" : "No direct messages yet";
  }
  return has_content ? "No text rooms here" : "No rooms yet";
}
}  // namespace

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
    row.element_id = "room-" + room.id;
    row.room_id = room.id;
    row.name = room.kind == RoomKind::Direct ? direct_partner_name(root, room, nullptr) : room.name;
    row.kind = index.effective_kind(room);
    row.section = section;
    row.unread = room.unread;
    row.highlights = room.highlights;
    row.unread_flag = has_activity(room) && &room != selected;
    row.selected = &room == selected;
    row.menu_open = root.sidebar.room_menu_id == room.id;
    // Only the open menu is drawn, so only its entries are made (a space can hold thousands of rows).
    if (row.menu_open) row.menu = room_menu_for(root, room.id);
    row.participant_names = room.participant_names;
    row.avatar = loaded_image(root, room.avatar_url);
    return row;
  };
  // Text channels first, then voice channels, each in room-list order. A room both sections would
  // take (its own kind is text, a hierarchy calls it voice) is drawn once, as a voice channel.
  for (const auto& room : root.rooms)
    if (listed_in_text_section(root, index, room) && !listed_in_voice_section(root, index, room))
      s.rows.push_back(row_for(room, room.kind == RoomKind::Direct ? "Direct messages" : "Text channels"));
  // The current space's hierarchy lists its own text rooms after those, in hierarchy order; a room
  // not joined yet is drawn dimmed, its open disabled until the space preview exists.
  const std::vector<SpaceRoomSummary>* hierarchy = nullptr;
  if (root.scope.kind == NavigationScope::Kind::Space) {
    const std::string& space_id = root.scope.space_id;
    if (auto cached = root.space_hierarchies.find(space_id); cached != root.space_hierarchies.end())
      hierarchy = &cached->second;
    if (auto failed = root.navigation.hierarchy_errors.find(space_id); failed != root.navigation.hierarchy_errors.end()) {
      s.hierarchy_error = failed->second;
      s.hierarchy_retry_space_id = space_id;
    }
    s.hierarchy_loading = !hierarchy && root.navigation.hierarchy_loading.contains(space_id);
  }
  // The rooms with a row so far, looked up rather than searched for (a space can hold thousands).
  std::unordered_set<std::string> row_ids;
  for (const ChannelRow& r : s.rows) row_ids.insert(r.room_id);
  auto listed = [&](const std::string& room_id) { return row_ids.contains(room_id); };
  auto nested = [&](const SpaceRoomSummary& entry) {
    return entry.parent_id && *entry.parent_id != root.scope.space_id;
  };
  auto unjoined_row = [&](const SpaceRoomSummary& entry, const char* prefix, const char* section) {
    ChannelRow row;
    row.element_id = prefix + entry.room_id;
    row.room_id = entry.room_id;
    row.name = entry.name.empty() ? entry.room_id : entry.name;
    row.kind = entry.kind;
    row.section = section;
    row.joined = false;
    row.nested = nested(entry);
    row.show_actions = false;
    row.open = not_available_yet("Previewing a room");
    row.avatar = loaded_image(root, entry.avatar_url);
    return row;
  };
  if (hierarchy) {
    for (const SpaceRoomSummary& entry : *hierarchy) {
      if (entry.kind != RoomKind::Text || listed(entry.room_id)) continue;
      const RoomSummary* room = root.room_by_id(entry.room_id);
      if (!room) {
        s.rows.push_back(unjoined_row(entry, "space-room-", "Text channels"));
        row_ids.insert(entry.room_id);
      } else if (!listed_in_voice_section(root, index, *room)) {
        s.rows.push_back(row_for(*room, "Text channels"));
        row_ids.insert(entry.room_id);
      }
    }
  }
  for (const auto& room : root.rooms)
    if (listed_in_voice_section(root, index, room)) s.rows.push_back(row_for(room, "Voice channels"));
  // Then the hierarchy's voice rooms not joined yet. Every room of a sub-space is marked nested,
  // wherever its row came from.
  if (hierarchy) {
    for (const SpaceRoomSummary& entry : *hierarchy)
      if (entry.kind == RoomKind::Voice && !root.room_by_id(entry.room_id) && !listed(entry.room_id)) {
        s.rows.push_back(unjoined_row(entry, "space-voice-room-", "Voice channels"));
        row_ids.insert(entry.room_id);
      }
    std::unordered_map<std::string, bool> nested_by_id;  // the last entry naming the room decides
    for (const SpaceRoomSummary& entry : *hierarchy) nested_by_id[entry.room_id] = nested(entry);
    for (ChannelRow& row : s.rows)
      if (auto found = nested_by_id.find(row.room_id); found != nested_by_id.end()) row.nested = found->second;
  }
  s.text_rows_empty = std::none_of(s.rows.begin(), s.rows.end(), [](const ChannelRow& r) { return r.section != "Voice channels"; });
  s.empty_text = empty_text_for(root, !s.rows.empty() || (hierarchy && !hierarchy->empty()));
  if (root.workspace_shown() && root.loops.startup.room_list_error) s.room_list_error = *root.loops.startup.room_list_error;
  return s;
}

}  // namespace tovren::ui
