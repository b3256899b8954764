#include "ui/sidebar/sidebar_builder.h"

#include <QString>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ui/app/derived_lists.h"
#include "ui/app/room_rules.h"
#include "ui/app/status_notice.h"
#include "ui/avatar/generated_avatar.h"
#include "ui/user_widget/user_widget_builder.h"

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
    if (std::optional<std::string> text = connection_empty_text(root)) return *text;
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

std::vector<SidebarAction> quick_actions_for(const NavigationScope& scope, bool can_manage_space_children, bool signed_in) {
  // Creating and adding rooms happen on the homeserver, which the sample workspace has not.
  auto on_server = [signed_in](const char* feature) {
    return signed_in ? ControlAvailability{} : ControlAvailability{false, std::string(feature) + " needs a signed-in account"};
  };
  switch (scope.kind) {
    case NavigationScope::Kind::Home:
      return {{"home-create-room", "+", "", "Create Room", on_server("Creating a room")},
              {"home-join-address", "↗", "", "Join with Address", {}},
              {"home-search-messages", "", "search", "Search messages", {}}};
    case NavigationScope::Kind::Direct:
      return {{"direct-create-chat", "+", "", "Create Chat", on_server("Starting a chat")}};
    case NavigationScope::Kind::Space:
      if (!can_manage_space_children) return {};
      return {{"space-create-room", "+", "", "Create Room", on_server("Creating a room")},
              {"space-add-existing-room", "+", "", "Add Existing Room", on_server("Adding an existing room")}};
  }
  return {};
}

const RoomSummary* sidebar_selected_room(const RootState& root) {
  // While a space preview is shown it is the selection; no joined room's row is selected.
  const bool preview = root.scope.kind == NavigationScope::Kind::Space && root.previewed_room_id.has_value();
  return root.main_view == MainView::Conversation && !preview ? root.selected_room() : nullptr;
}

namespace {
// The people on a joined voice channel's row, paired by position from the room's call state (as
// many as the shorter list holds), with the own user added while their call here connects or runs
// (the room's state never lists them). Pictures are the members' loaded avatars; in the room of the
// call the speaking ring follows the call's speaking set (the own one the call's own flag).
void add_voice_participants(const RootState& root, const RoomSummary& room, const CallSnapshot& call, ChannelRow& row) {
  const bool in_call_here = call.phase != CallPhase::Idle && call.call_room_id == room.id;
  const std::size_t paired = std::min(room.participant_ids.size(), room.participant_names.size());
  if (paired == 0 && !in_call_here) return;
  // The call's speaking set is the call's room's alone.
  const std::unordered_set<std::string> speaking =
      in_call_here ? users_in_call(call.speaking_identities) : std::unordered_set<std::string>{};
  row.participant_names.assign(room.participant_names.begin(), room.participant_names.begin() + static_cast<std::ptrdiff_t>(paired));
  bool own_listed = false;
  for (std::size_t i = 0; i < paired; ++i) {
    const std::string& id = room.participant_ids[i];
    VoiceParticipant p{id, room.participant_names[i], nullptr, false};
    if (id == root.own_user_id) {
      own_listed = true;
      p.avatar = loaded_image(root, root.own_avatar_url);
      p.speaking = in_call_here && call.speaking;
    } else {
      for (const MemberSummary& m : room.members)
        if (m.user_id == id) {
          p.avatar = loaded_image(root, m.avatar_url);
          break;
        }
      p.speaking = speaking.contains(id);
    }
    row.participants.push_back(std::move(p));
  }
  if (in_call_here && !own_listed) {
    row.participant_names.push_back(root.own_display_name);
    row.participants.push_back({root.own_user_id, root.own_display_name, loaded_image(root, root.own_avatar_url), call.speaking});
  }
}
}  // namespace

ChannelRow channel_row_for(const RootState& root, const ScopeIndex& index, const RoomSummary& room,
                           const RoomSummary* selected, const char* section, const CallSnapshot& call) {
  ChannelRow row;
  row.element_id = "room-" + room.id;
  row.room_id = room.id;
  row.name = room.kind == RoomKind::Direct ? direct_partner_name(root, room, nullptr) : room.name;
  row.kind = index.effective_kind(room);
  row.section = section;
  if (auto at = root.room_index.find(room.id); at != root.room_index.end()) row.index = at->second;
  row.unread = room.unread;
  row.selected = &room == selected;
  row.highlights = row.selected ? 0 : room.highlights;
  row.unread_flag = has_activity(room) && !row.selected;
  row.menu_open = root.sidebar.room_menu_id == room.id;
  // Only the open menu is drawn, so only its entries are made (a space can hold thousands of rows).
  if (row.menu_open) row.menu = room_menu_for(root, room.id);
  add_voice_participants(root, room, call, row);
  row.avatar = loaded_image(root, room.avatar_url);
  row.encryption = room.encrypted ? EncryptionState::Encrypted : EncryptionState::NotEncrypted;
  // A direct chat in the Direct scope shows its other person: their picture or initial at the
  // larger size, its tile coloured by who they are, and their presence.
  if (room.kind == RoomKind::Direct && root.scope.kind == NavigationScope::Kind::Direct) {
    row.presence = MemberPresence::Unknown;
    for (const MemberSummary& m : room.members)
      if (m.user_id != root.own_user_id) {
        row.presence = m.presence;
        break;
      }
    row.avatar_text = avatar::name_initial(row.name);
    row.avatar_seed = direct_partner_id(root, room);
    row.avatar_size = 32;
  }
  return row;
}



void order_direct_rows(const RootState& root, std::vector<ChannelRow>& rows) {
  if (rows.size() < 2) return;
  // The keys worked out once a row: its room's newest activity, its lower-cased name's bytes and
  // its place in the room list.
  struct Keyed {
    std::uint64_t activity;
    std::string name;
    std::uint64_t index;
    ChannelRow row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (ChannelRow& row : rows) {
    const std::uint64_t activity = row.index < root.rooms.size() ? root.rooms[row.index].latest_activity : 0;
    std::string name = QString::fromStdString(row.name).toLower().toStdString();
    const std::uint64_t index = row.index;
    keyed.push_back({activity, std::move(name), index, std::move(row)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.activity != b.activity) return a.activity > b.activity;
    if (a.name != b.name) return a.name < b.name;
    return a.index < b.index;
  });
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].row);
}

bool row_patches_keep_order(const RootState& root, const std::vector<std::string>& changed_rooms) {
  // The Direct scope orders its rows by activity and name, which a changed direct chat may move.
  if (root.scope.kind != NavigationScope::Kind::Direct) return true;
  return std::none_of(changed_rooms.begin(), changed_rooms.end(), [&](const std::string& id) {
    const RoomSummary* room = root.room_by_id(id);
    return room && room->kind == RoomKind::Direct;
  });
}

ChannelSidebarSnapshot build_channel_sidebar_snapshot(const RootState& root) { return build_channel_sidebar_snapshot(root, CallSnapshot{}); }

ChannelSidebarSnapshot build_channel_sidebar_snapshot(const RootState& root, const CallSnapshot& call) {
  ChannelSidebarSnapshot s;
  s.signed_out = !root.workspace_shown();
  s.header_menu_open = root.sidebar.header_menu_open;
  // The quick switcher works on a signed-in session's rooms only.
  s.find_conversation = root.session ? ControlAvailability{true, "Jump to a conversation (Ctrl+K)"}
                                     : ControlAvailability{false, "Finding a conversation is not available in the demo"};
  s.scope_menu = scope_menu_entries(root.scope, root.session != nullptr);
  s.scope = root.scope;
  s.action_scope = root.scope;
  s.activity = build_sidebar_activity_rows(root);
  const bool in_space = root.scope.kind == NavigationScope::Kind::Space;
  const bool direct_scope = root.scope.kind == NavigationScope::Kind::Direct;
  switch (root.scope.kind) {
    case NavigationScope::Kind::Home: s.title = "Home"; break;
    case NavigationScope::Kind::Direct: s.title = "Direct messages"; break;
    case NavigationScope::Kind::Space: {
      const RoomSummary* space = root.room_by_id(root.scope.space_id);
      s.title = space ? space->name : root.scope.space_id;
      s.can_manage_space_children = space && space->can_manage_space_children;
      if (s.can_manage_space_children) s.manageable_space_id = root.scope.space_id;
      break;
    }
  }
  s.section_title = direct_scope ? "DIRECT MESSAGES" : "TEXT CHANNELS";
  s.show_voice_header = !direct_scope;
  s.show_voice_rows = !direct_scope;
  s.quick_actions = quick_actions_for(s.action_scope, s.can_manage_space_children, root.session != nullptr);
  for (const RoomSummary& room : root.rooms) {
    if (room.kind == RoomKind::Invite) ++s.invite_count;
    else s.mention_count = saturating_add(s.mention_count, room.highlights);
  }
  s.invites_active = root.main_view == MainView::Invitations;
  s.mentions_active = root.main_view == MainView::Mentions;
  s.footer_reserve = user_widget_footer_reserve(root.settings.appearance.text_percent, call.phase != CallPhase::Idle);

  const std::string* preview = in_space && root.previewed_room_id ? &*root.previewed_room_id : nullptr;
  const RoomSummary* selected = sidebar_selected_room(root);
  ScopeIndex index(root);
  auto row_for = [&](const RoomSummary& room, const char* section) {
    return channel_row_for(root, index, room, selected, section, call);
  };
  const std::vector<SpaceRoomSummary>* hierarchy = nullptr;
  if (in_space) {
    const std::string& space_id = root.scope.space_id;
    if (auto cached = root.space_hierarchies.find(space_id); cached != root.space_hierarchies.end())
      hierarchy = &cached->second;
    if (auto failed = root.navigation.hierarchy_errors.find(space_id); failed != root.navigation.hierarchy_errors.end()) {
      s.hierarchy_error = failed->second;
      s.hierarchy_retry_space_id = space_id;
    }
    s.hierarchy_loading = !hierarchy && root.navigation.hierarchy_loading.contains(space_id);
  }
  auto nested = [&](const SpaceRoomSummary& entry) { return entry.parent_id && *entry.parent_id != root.scope.space_id; };
  // The scope's own rooms, text then voice, in room-list order. A room both sections would take
  // (its own kind is text, a hierarchy calls it voice) is drawn once, as a voice channel.
  // Each room is asked once whether it is a voice channel here (a space can hold thousands).
  std::vector<const RoomSummary*> voice_rooms;
  // Room for every room the list holds: a space's thousands of rows are made without regrowing.
  s.text_rows.reserve(root.rooms.size());
  for (const auto& room : root.rooms) {
    if (listed_in_voice_section(root, index, room)) voice_rooms.push_back(&room);
    else if (listed_in_text_section(root, index, room))
      s.text_rows.push_back(row_for(room, room.kind == RoomKind::Direct ? "Direct messages" : "Text channels"));
  }
  if (direct_scope) order_direct_rows(root, s.text_rows);
  for (const RoomSummary* room : voice_rooms) {
    ChannelRow row = row_for(*room, "Voice channels");
    row.element_id = "voice-room-" + std::to_string(row.index);
    s.voice_rows.push_back(std::move(row));
  }
  if (hierarchy) {
    // The rooms with a row so far, looked up rather than searched for (a space can hold
    // thousands); the ids are the rows' own, which outlive these sets.
    std::unordered_set<std::string_view> text_ids, hierarchy_text_ids, hierarchy_voice_ids;
    text_ids.reserve(s.text_rows.size());
    for (const ChannelRow& r : s.text_rows) text_ids.insert(r.room_id);
    // The hierarchy's text rooms, joined or not, in its order; a room it lists twice is drawn once.
    for (const SpaceRoomSummary& entry : *hierarchy) {
      if (entry.kind != RoomKind::Text || text_ids.contains(entry.room_id) || !hierarchy_text_ids.insert(entry.room_id).second)
        continue;
      const RoomSummary* room = root.room_by_id(entry.room_id);
      // A direct chat is the Direct scope's alone, whichever space lists it.
      if (room && (room->kind == RoomKind::Direct || listed_in_voice_section(root, index, *room))) continue;
      ChannelRow row;
      if (room) {
        row = row_for(*room, "Text channels");
      } else {
        // Not joined: dimmed; its click opens the space's preview of it, its menu offers its link,
        // its id and, to a manager of the space, its removal.
        row.room_id = entry.room_id;
        row.name = entry.name.empty() ? entry.room_id : entry.name;
        row.kind = entry.kind;
        row.section = "Text channels";
        row.joined = false;
        row.menu_open = root.sidebar.room_menu_id == entry.room_id;
        if (row.menu_open) row.menu = room_menu_for(root, entry.room_id);
        row.selected = preview && *preview == entry.room_id;
        row.avatar = loaded_image(root, entry.avatar_url);
        row.encryption = EncryptionState::Unknown;  // not readable before joining
      }
      row.element_id = "space-room-" + entry.room_id;
      row.nested = nested(entry);
      s.hierarchy_text_rows.push_back(std::move(row));
    }
    // Then its voice rooms not joined yet.
    for (const SpaceRoomSummary& entry : *hierarchy) {
      if (entry.kind != RoomKind::Voice || root.room_by_id(entry.room_id) || !hierarchy_voice_ids.insert(entry.room_id).second)
        continue;
      ChannelRow row;
      row.element_id = "space-voice-room-" + entry.room_id;
      row.room_id = entry.room_id;
      row.name = entry.name.empty() ? entry.room_id : entry.name;
      row.kind = RoomKind::Voice;
      row.section = "Voice channels";
      row.joined = false;
      row.show_actions = false;
      row.selected = preview && *preview == entry.room_id;
      row.nested = nested(entry);
      row.encryption = EncryptionState::Unknown;
      s.hierarchy_voice_rows.push_back(std::move(row));
    }
    // Every room of a sub-space is marked nested, wherever its row came from.
    std::unordered_map<std::string_view, bool> nested_by_id;  // the last entry naming the room decides
    for (const SpaceRoomSummary& entry : *hierarchy) nested_by_id[entry.room_id] = nested(entry);
    for (auto* rows : {&s.text_rows, &s.voice_rows})
      for (ChannelRow& row : *rows)
        if (auto found = nested_by_id.find(row.room_id); found != nested_by_id.end()) row.nested = found->second;
  }
  const bool any_row = !s.text_rows_empty() || !s.voice_rows.empty() || !s.hierarchy_voice_rows.empty();
  s.empty_text = empty_text_for(root, any_row || (hierarchy && !hierarchy->empty()));
  if (root.workspace_shown() && root.loops.startup.room_list_error) s.room_list_error = *root.loops.startup.room_list_error;
  return s;
}

}  // namespace tovren::ui
