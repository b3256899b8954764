/*
 * Builds the values the window's parts show (server rail, channel sidebar, member list, user
 * widget, call stage, timeline) from the root state, and for some of them the state of the call.
 * The builders take the root as const and return a filled snapshot, so a later change of the root
 * shows only once the snapshot is built again. Scope questions go through a ScopeIndex, which
 * gathers the children of the spaces once, so that a pass over the rooms costs a lookup for each
 * room. Names and kinds of rooms that are not direct may come from the hierarchies read for the
 * spaces, ahead of the room's own. At the end stand the emoji helpers, of which record_emoji_use
 * writes to the settings it is given.
 */
#include "ui/root/snapshot_builders.h"

#include <QString>

#include <algorithm>
#include <limits>

#include "ui/avatar/generated_avatar.h"

namespace tovren::ui {

namespace {
// Compares before adding, as the unsigned sum would wrap round to a small number. With a one below
// the maximum and b = 2, a is above max - 2, so the maximum is returned instead of 0.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Null stands for three cases alike: no url, no table of images yet, or an image that is not in
// the table. Nothing is requested here; the handle appears in a snapshot built after the image has
// come in.
AvatarHandle loaded_image(const RootState& root, const std::optional<std::string>& url) {
  if (!url || !root.loaded_images) return nullptr;
  auto found = root.loaded_images->find(*url);
  return found == root.loaded_images->end() ? nullptr : found->second;
}

bool has_activity(const RoomSummary& room) {
  return room.marked_unread || room.unread > 0 || room.notifications > 0 || room.highlights > 0;
}

// Takes the first member who is not the own user as the partner and looks no further, even when
// that member's name is blank; the room's name then stands in. The partner's id is written before
// the name is tested, so the caller gets it in that case too. With no other member, partner_id is
// left as it was, hence callers start from an empty string.
std::string direct_partner_name(const RootState& root, const RoomSummary& room, std::string* partner_id) {
  for (const auto& m : room.members) {
    if (m.user_id == root.own_user_id) continue;
    if (partner_id) *partner_id = m.user_id;
    if (!QString::fromStdString(m.name).trimmed().isEmpty()) return m.name;
    break;
  }
  return room.name;
}
}  // namespace

// Children come from two sources, the space's own child list and the hierarchy read for it, and
// the sets drop the ids both name. A hierarchy counts even when its space is not in the room list.
// The index describes the state at this moment, so it has to be built again after rooms or
// hierarchies change.
ScopeIndex::ScopeIndex(const RootState& root) {
  for (const auto& room : root.rooms) {
    if (room.kind != RoomKind::Space) continue;
    auto& children = children_of_[room.id];
    for (const auto& child : room.children) {
      children.insert(child);
      any_space_child_.insert(child);
    }
  }
  for (const auto& [space, hierarchy] : root.space_hierarchies) {
    auto& children = children_of_[space];
    for (const auto& child : hierarchy) {
      children.insert(child.room_id);
      any_space_child_.insert(child.room_id);
    }
  }
}

// Scopes may overlap: a direct room that is also a child of a space is in the Direct scope and in
// that space's scope. Home takes what is left, the rooms that are neither direct nor a child of
// some space. Spaces and invitations belong to no scope, so callers that need invitations go
// through them separately. A space the index does not know has no rooms in scope.
bool ScopeIndex::in_scope(const NavigationScope& scope, const RoomSummary& room) const {
  if (room.kind == RoomKind::Space || room.kind == RoomKind::Invite) return false;
  switch (scope.kind) {
    case NavigationScope::Kind::Home: return room.kind != RoomKind::Direct && !any_space_child_.count(room.id);
    case NavigationScope::Kind::Direct: return room.kind == RoomKind::Direct;
    case NavigationScope::Kind::Space: {
      auto found = children_of_.find(scope.space_id);
      return found != children_of_.end() && found->second.count(room.id) > 0;
    }
  }
  return false;
}

// Builds a whole index for a single answer. In a loop over rooms, build one ScopeIndex and ask it
// instead.
bool room_in_scope(const RootState& root, const NavigationScope& scope, const RoomSummary& room) {
  return ScopeIndex(root).in_scope(scope, room);
}

ScopeActivity scope_activity(const RootState& root, const NavigationScope& scope) {
  return scope_activity(root, ScopeIndex(root), scope);
}

// Sums highlights and notes whether something is unread among the rooms of a scope. Only the rooms
// of the Home and Direct scopes are chosen through the index; a space goes by its child lists
// directly.
ScopeActivity scope_activity(const RootState& root, const ScopeIndex& index, const NavigationScope& scope) {
  ScopeActivity activity;
  // The room being read adds nothing to its scope's activity, but only while the conversation view
  // shows it. Behind another view the selected room counts like the others. The test below
  // compares addresses, so it needs references to the rooms in place, not copies.
  const RoomSummary* open = root.main_view == MainView::Conversation ? root.selected_room() : nullptr;
  auto count = [&](const RoomSummary& room) {
    if (&room == open) return;
    if (has_activity(room)) activity.unread = true;
    activity.highlights = saturating_add(activity.highlights, room.highlights);
  };
  // A child id without a room in the room list gives a null pointer and is passed over, as a space
  // can name rooms the list does not hold.
  if (scope.kind == NavigationScope::Kind::Space) {
    if (const RoomSummary* space = root.room_by_id(scope.space_id)) {
      for (const auto& child : space->children)
        if (const RoomSummary* room = root.room_by_id(child); room && (room->kind == RoomKind::Text || room->kind == RoomKind::Voice))
          count(*room);
    }
    if (auto found = root.space_hierarchies.find(scope.space_id); found != root.space_hierarchies.end())
      for (const auto& child : found->second)
        if (const RoomSummary* room = root.room_by_id(child.room_id)) count(*room);
    return activity;
  }
  for (const auto& room : root.rooms)
    if (index.in_scope(scope, room)) count(room);
  // Invitations are refused by in_scope, so the loop above has left them out. Here each one makes
  // Home unread and adds one highlight: two invitations beside a room with 3 highlights give 5.
  if (scope.kind == NavigationScope::Kind::Home) {
    for (const auto& room : root.rooms) {
      if (room.kind != RoomKind::Invite) continue;
      activity.unread = true;
      activity.highlights = saturating_add(activity.highlights, 1);
    }
  }
  return activity;
}

// The first hierarchy entry with a usable name wins over the room's own name. A blank name, or one
// that merely repeats the room id, is skipped and the search goes on. A direct room keeps its own
// name whatever a hierarchy says.
std::string room_display_name(const RootState& root, const RoomSummary& room) {
  if (room.kind != RoomKind::Direct) {
    for (const auto& [space, hierarchy] : root.space_hierarchies)
      for (const auto& child : hierarchy)
        if (child.room_id == room.id && !QString::fromStdString(child.name).trimmed().isEmpty() && child.name != room.id)
          return child.name;
  }
  return room.name;
}

// The hierarchy's word on the kind goes before the room's own, so a room listed as text can be
// shown as a voice channel. Direct is tested first because a hierarchy entry must not turn a
// direct conversation into a channel.
RoomKind effective_room_kind(const RootState& root, const RoomSummary& room) {
  if (room.kind == RoomKind::Direct) return RoomKind::Direct;
  for (const auto& [space, hierarchy] : root.space_hierarchies)
    for (const auto& child : hierarchy)
      if (child.room_id == room.id) return child.kind;
  return room.kind;
}

// Keeps the order of `members`, one row for each. The avatar is null until the image is loaded,
// and the typing mark is worked out for this room_id, so the members must be those of that room.
std::vector<MemberRow> member_rows_from_summaries(const RootState& root, const std::string& room_id,
                                                  const std::vector<MemberSummary>& members) {
  std::vector<MemberRow> rows;
  rows.reserve(members.size());
  for (const auto& m : members) {
    rows.push_back({m.user_id, m.name, m.avatar_url, m.power_level, m.membership, m.presence, loaded_image(root, m.avatar_url),
                    typing::is_member_typing(root.typing, root.own_user_id, room_id, m.user_id)});
  }
  return rows;
}

MemberListSnapshot build_member_list_snapshot(const RootState& root) {
  MemberListSnapshot snapshot;
  const RoomSummary* room = root.selected_room();
  if (!root.member_list_visible || !room) {
    // Even the hidden list gets an image cache, a fresh empty one, so that the pointer is not
    // null. Session, room and rows stay at their defaults.
    snapshot.image_cache = std::make_shared<ImageCache>();
    return snapshot;
  }
  snapshot.visible = true;
  snapshot.room_id = room->id;
  snapshot.session = root.session;
  snapshot.image_cache = root.image_cache;
  snapshot.rows = member_rows_from_summaries(root, room->id, room->members);
  return snapshot;
}

// Lays out the rail from top to bottom: the direct rooms with activity, then the spaces. The
// direct rooms must be gone through first, as the number shown there decides where the spaces
// begin.
ServerRailSnapshot build_server_rail_snapshot(const RootState& root, const CallSnapshot& call) {
  ServerRailSnapshot s;
  ScopeIndex index(root);
  if (call.phase == CallPhase::Connected) s.voice_room_id = call.call_room_id;
  s.update_available = root.update_available;
  // An available update takes one slot of 48, which moves all positions below by that much.
  float offset = root.update_available ? 48.0f : 0.0f;
  const RoomSummary* selected = root.selected_room();
  bool in_direct_conversation = root.main_view == MainView::Conversation && root.scope.kind == NavigationScope::Kind::Direct;
  // The direct conversation being read takes no slot for its activity. This holds only while the
  // Direct scope is current; the same room opened from a space's scope keeps its slot.
  const RoomSummary* left_out = in_direct_conversation && selected && selected->kind == RoomKind::Direct ? selected : nullptr;
  std::size_t counted = 0;
  for (const auto& room : root.rooms) {
    if (room.kind != RoomKind::Direct) continue;
    DirectRailItem item;
    item.room_id = room.id;
    item.element_id = "unread-direct-" + room.id;
    std::string partner;
    item.name = direct_partner_name(root, room, &partner);
    item.initial = item.name.empty() ? "?" : QString::fromStdString(item.name).left(1).toStdString();
    item.avatar_for = partner.empty() ? room.id : partner;
    // A room with an avatar url of its own stays with it, even while that image is not loaded.
    // Only a room without one takes the partner's picture.
    if (room.avatar_url) {
      item.avatar = loaded_image(root, room.avatar_url);
    } else {
      for (const auto& m : room.members)
        if (m.user_id == partner) item.avatar = loaded_image(root, m.avatar_url);
    }
    // A marked room shows at least 1: with no unread messages the badge is 1, with 5 it is 5.
    // Without the mark it is 0.
    item.badge = room.marked_unread ? std::max<std::uint64_t>(room.unread, 1) : 0;
    item.selected = in_direct_conversation && selected == &room;
    item.focused = root.keyboard_focus_id == item.element_id;
    // Only shown rooms use up a slot. Without an update the first stands at 108 and the second at
    // 156, however many quiet rooms lie between them. A quiet room is still added to the list,
    // without the shown flag and a position.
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
    // Spaces follow the shown direct rooms: with two of those and no update, the first space
    // stands at 117 + 96 = 213 and the next at 261.
    item.y = offset + 117 + 48 * static_cast<float>(counted) + 48 * static_cast<float>(i);
    item.current = root.main_view == MainView::Conversation && root.scope == scope;
    item.focused = root.keyboard_focus_id == item.element_id;
    const RoomSummary* call_room = s.voice_room_id ? root.room_by_id(*s.voice_room_id) : nullptr;
    // The own call goes before other calls: a space that holds its room shows OwnCall, and only
    // otherwise is it searched for a room with participants.
    if (call_room && index.in_scope(scope, *call_room)) {
      item.call = SpaceCallState::OwnCall;
    } else {
      for (const auto& other : root.rooms)
        if (!other.participant_ids.empty() && index.in_scope(scope, other)) item.call = SpaceCallState::CallActive;
    }
    s.space_items.push_back(std::move(item));
    ++i;
  }
  // The place where one more space would stand, and so the end of the list: two shown direct rooms
  // and three spaces without an update give 117 + 96 + 144 = 357.
  s.height = offset + 117 + 48 * static_cast<float>(counted) + 48 * static_cast<float>(i);
  // Counted from the rooms rather than summed over the scopes, since a room in two spaces would
  // then count twice. Unlike in the scope activity, the open room is included.
  for (const auto& room : root.rooms)
    if (room.kind != RoomKind::Invite) s.total_highlights = saturating_add(s.total_highlights, room.highlights);
  ScopeActivity direct = scope_activity(root, index, {NavigationScope::Kind::Direct, {}});
  s.direct_highlights = direct.highlights;
  s.direct_unread = direct.unread;
  s.home_unread = scope_activity(root, index, {NavigationScope::Kind::Home, {}}).unread;
  s.signed_out = !root.session && !root.demo_mode;
  bool home_scope = root.scope.kind == NavigationScope::Kind::Home;
  // The home view lights the Home button whatever the scope. The conversation, invitation and
  // mention views do so only within the Home scope, which keeps Home and Direct from being lit
  // together for a conversation.
  s.home_active = root.main_view == MainView::Home ||
                  (home_scope && (root.main_view == MainView::Conversation || root.main_view == MainView::Invitations ||
                                  root.main_view == MainView::Mentions));
  s.direct_active = (root.main_view == MainView::Conversation || root.main_view == MainView::Invitations) &&
                    root.scope.kind == NavigationScope::Kind::Direct;
  s.discover_active = root.main_view == MainView::Directory;
  s.home_focused = root.keyboard_focus_id == "home";
  s.direct_focused = root.keyboard_focus_id == "direct";
  s.add_space_focused = root.keyboard_focus_id == "add-space";
  s.discover_focused = root.keyboard_focus_id == "discover";
  return s;
}

// Demo mode counts as signed in. The name falls back to "Guest" both when signed out and when the
// own display name is still empty; the user id is empty only in the first case or while the root
// has none.
UserWidgetSnapshot build_user_widget_snapshot(const RootState& root, const CallSnapshot& call) {
  UserWidgetSnapshot s;
  bool signed_in = root.session || root.demo_mode;
  s.display_name = signed_in && !root.own_display_name.empty() ? root.own_display_name : "Guest";
  s.user_id = signed_in ? root.own_user_id : std::string();
  s.voice_channel_name = call.call_room_name.value_or("Voice");
  if (root.own_avatar_url && root.loaded_images && !root.loaded_images->empty()) s.avatar = loaded_image(root, root.own_avatar_url);
  s.speaking = call.speaking;
  // True from the start of connecting, so in_call and connecting can hold at once.
  s.in_call = call.phase != CallPhase::Idle;
  s.connecting = call.phase == CallPhase::Connecting;
  s.muted = call.effective_mute;
  s.deafened = call.deafened;
  s.camera_on = call.camera_on;
  s.screen_sharing = call.screen_sharing;
  s.remote_video = call.remote_video;
  s.call_flag = call.push_to_talk_transmitting;
  s.presence = signed_in && root.own_presence == MemberPresence::Online ? 1 : 0;
  return s;
}

ChannelSidebarSnapshot build_channel_sidebar_snapshot(const RootState& root) {
  ChannelSidebarSnapshot s;
  s.signed_out = !root.session && !root.demo_mode;
  s.header_menu_open = root.header_menu_open;
  switch (root.scope.kind) {
    case NavigationScope::Kind::Home: s.title = "Home"; break;
    case NavigationScope::Kind::Direct: s.title = "Direct messages"; break;
    case NavigationScope::Kind::Space: {
      const RoomSummary* space = root.room_by_id(root.scope.space_id);
      // While the space is not in the room list, its id serves as the title.
      s.title = space ? space->name : root.scope.space_id;
      break;
    }
  }
  const RoomSummary* selected = root.main_view == MainView::Conversation ? root.selected_room() : nullptr;
  ScopeIndex index(root);
  // `kind` is the effective kind and decides the row's kind, while the name goes by the room's own
  // kind. The open room loses its unread flag but keeps its counts.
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
    row.menu_open = root.room_menu_id == room.id;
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
      // Direct rooms can turn up here in a space's scope too. They are added in the first pass
      // only, under their own section, and `continue` keeps them from being added again among the
      // channels.
      if (kind == RoomKind::Direct) {
        if (!voice_pass) s.rows.push_back(row_for(room, kind, "Direct messages"));
        continue;
      }
      // Whatever is not a voice channel falls to the text pass, so a room in scope gets exactly
      // one row.
      if ((kind == RoomKind::Voice) == voice_pass) s.rows.push_back(row_for(room, kind, pass));
    }
  }
  return s;
}

// The room is taken by value because its kind is replaced by the effective one, which must not
// reach the root's list. A room that is neither a voice channel nor the place of the own call gets
// an empty stage.
CallStageSnapshot build_call_stage_snapshot(const RootState& root, RoomSummary room, const CallSnapshot& call) {
  room.kind = effective_room_kind(root, room);
  CallStageSnapshot s;
  s.in_call = call.phase != CallPhase::Idle && call.call_room_id == room.id;
  bool voice = room.kind == RoomKind::Voice;
  if (!voice && !s.in_call) return s;

  std::string own_name = root.own_display_name;
  if (QString::fromStdString(own_name).trimmed().isEmpty()) {
    const std::string& id = root.own_user_id;
    auto colon = id.find(':');
    // Cuts the local part out of the user id: in "@anna:example.org" the colon is at 5, so four
    // characters from position 1 give "anna". An id without a colon, or with nothing before it, is
    // used whole.
    own_name = id.size() > 1 && colon != std::string::npos && colon > 1 ? id.substr(1, colon - 1) : id;
  }
  AvatarHandle own_avatar = loaded_image(root, root.own_avatar_url);
  auto member_of = [&](const std::string& id) -> const MemberSummary* {
    for (const auto& m : room.members)
      if (m.user_id == id) return &m;
    return nullptr;
  };
  auto name_of = [&](const std::string& id) {
    const MemberSummary* m = member_of(id);
    return m && !m->name.empty() ? m->name : id;
  };
  std::set<std::string> shown;
  std::set<std::string> speaking_users;
  for (const auto& identity : call.participant_identities) {
    // Searches from the end because a user id has a colon itself: "@anna:example.org:PHONE"
    // becomes "@anna:example.org". The set then holds one entry for a user with several devices.
    auto colon = identity.rfind(':');
    speaking_users.insert(colon == std::string::npos ? identity : identity.substr(0, colon));
  }
  // The own tile comes first and is noted in `shown`, so that the own id among the participants
  // does not make a second tile. It also stays within the limit when the list is cut.
  if (s.in_call) {
    CallTile own;
    own.element_id = "participant-" + root.own_user_id;
    own.name = own_name + " (you)";
    own.media = TileAvatar{avatar::name_initial(own_name), own_avatar, root.own_user_id};
    own.active = call.speaking;
    own.joined = true;
    own.muted = call.effective_mute;
    s.tiles.push_back(std::move(own));
    shown.insert(root.own_user_id);
  }
  for (const auto& id : room.participant_ids) {
    // insert reports false for an id that already has a tile, which drops repeated participants.
    if (!shown.insert(id).second) continue;
    CallTile tile;
    tile.element_id = "participant-" + id;
    tile.name = name_of(id);
    const MemberSummary* m = member_of(id);
    tile.media = TileAvatar{avatar::name_initial(tile.name), m ? loaded_image(root, m->avatar_url) : nullptr, id};
    tile.active = speaking_users.count(id) > 0;
    tile.joined = true;
    s.tiles.push_back(std::move(tile));
  }
  // Outside voice channels the members who have not joined follow, without the joined flag, so one
  // sees who could still come. In a voice channel only those present are shown.
  if (!voice) {
    for (const auto& m : room.members) {
      if (s.tiles.size() >= 16) break;
      if (m.user_id == root.own_user_id || !shown.insert(m.user_id).second) continue;
      CallTile tile;
      tile.element_id = "participant-" + m.user_id;
      tile.name = m.name.empty() ? m.user_id : m.name;
      tile.media = TileAvatar{avatar::name_initial(tile.name), loaded_image(root, m.avatar_url), m.user_id};
      s.tiles.push_back(std::move(tile));
    }
  }
  // Participants are added without a limit, so a call of 20 is cut here; the members' loop stops
  // by itself at 16.
  if (s.tiles.size() > 16) s.tiles.resize(16);

  std::size_t count = room.participant_ids.size() + (s.in_call ? 1 : 0);
  // Being alone reads differently by kind: with no participants listed, count is 1, which gives "1
  // connected" in a voice channel but "Ringing…" in a direct room and the waiting text elsewhere.
  if (s.in_call && (voice || count > 1)) {
    s.status_text = std::to_string(count) + " connected";
  } else if (s.in_call) {
    s.status_text = room.kind == RoomKind::Direct ? "Ringing…" : "Waiting for others to join…";
  } else if (count > 0) {
    s.status_text = std::to_string(count) + " in this channel";
  } else {
    s.status_text = "No one is here yet";
  }
  return s;
}

// The sort must be stable so that emojis used equally often stay in recent order. With recent a,
// b, c, d and counts of 5 for b and d only, the result is b, d, a. An emoji without a count ranks
// as 0.
std::vector<std::string> quick_reactions(const std::vector<std::string>& recent,
                                         const std::map<std::string, std::uint64_t>& use_counts) {
  std::vector<std::string> list = recent;
  if (list.size() > 1) {
    auto count = [&](const std::string& e) {
      auto found = use_counts.find(e);
      return found == use_counts.end() ? 0 : found->second;
    };
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return count(a) > count(b); });
  }
  if (list.size() > 3) list.resize(3);
  return list;
}

// Removing the emoji before putting it in front keeps the list free of repeats. The list ends at
// 32, but the use count of an emoji that drops off stays, so it goes on from there when used
// again.
void record_emoji_use(LiveSettings& settings, const std::string& emoji) {
  auto& recent = settings.recent_emojis;
  recent.erase(std::remove(recent.begin(), recent.end(), emoji), recent.end());
  recent.insert(recent.begin(), emoji);
  if (recent.size() > 32) recent.resize(32);
  auto& count = settings.emoji_use_counts[emoji];
  if (count < std::numeric_limits<std::uint64_t>::max()) ++count;
}

namespace {
// Reads a decimal number with an optional leading plus, so "+15" gives 15. Empty text, another
// character or a number too large gives 0, which note_avatar then treats as the oldest time.
std::uint64_t timestamp_number(const std::string& text) {
  std::string_view t = text;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as the product itself could wrap. At 1844674407370955161 a next
    // digit of 5 still fits exactly, while a 6 returns 0.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// One link for each room, in room-list order; the sorted `order` serves only to choose parents.
// Its pointers refer into root.rooms, which must not change meanwhile.
std::shared_ptr<const std::vector<RoomLink>> build_room_links(const RootState& root) {
  std::vector<const RoomSummary*> order;
  for (const auto& r : root.rooms) order.push_back(&r);
  // The current space comes first, then the ids in order, so the choice of parent does not depend
  // on the order of the room list.
  std::sort(order.begin(), order.end(), [&](const RoomSummary* a, const RoomSummary* b) {
    bool a_first = root.scope.kind == NavigationScope::Kind::Space && a->id == root.scope.space_id;
    bool b_first = root.scope.kind == NavigationScope::Kind::Space && b->id == root.scope.space_id;
    if (a_first != b_first) return a_first;
    return a->id < b->id;
  });
  std::unordered_map<std::string, std::string> parent_of;
  // emplace keeps the first parent found. A room that is a child of both !a and !b gets !b while
  // !b is the current space, and !a otherwise.
  for (const RoomSummary* r : order)
    for (const auto& child : r->children) parent_of.emplace(child, r->id);
  auto links = std::make_shared<std::vector<RoomLink>>();
  links->reserve(root.rooms.size());
  for (const auto& r : root.rooms) {
    RoomLink link;
    link.id = r.id;
    link.addresses = r.addresses;
    if (r.canonical_alias) link.addresses.push_back(*r.canonical_alias);
    link.display_name = room_display_name(root, r);
    link.kind = effective_room_kind(root, r);
    if (auto found = parent_of.find(r.id); found != parent_of.end()) link.parent_space = found->second;
    links->push_back(std::move(link));
  }
  return links;
}
}  // namespace

// `main_messages` is used only for the senders' avatars here; the snapshot does not take the
// messages themselves. Without a selected room the room's fields keep their defaults, while
// settings, caches and room links are still filled in.
TimelineSnapshot build_timeline_snapshot(const RootState& root, const std::vector<ChatMessage>& main_messages) {
  TimelineSnapshot s;
  s.room_links.list = build_room_links(root);
  if (const RoomSummary* room = root.selected_room()) {
    s.room_id = room->id;
    s.room_title = room_display_name(root, *room);
    s.pinned_event_ids = room->pinned_events;
    s.members = room->members;
    s.permissions = room->message_permissions;
    RoomKind kind = effective_room_kind(root, *room);
    s.is_direct = kind == RoomKind::Direct;
    s.is_voice_channel = kind == RoomKind::Voice;
    s.can_change_state = room->own_power_level >= room->power_levels.state_default;
    if (auto found = root.pending_rows.find(room->id); found != root.pending_rows.end())
      for (const auto& row : found->second) s.pending_ids.insert("local:" + row.transaction_id.value_or(""));
  }
  // With a session the id is never left empty: "connected" stands in until the user id is known.
  // Signed out and outside demo mode it keeps its default.
  if (root.session) s.own_user_id = root.own_user_id.empty() ? "connected" : root.own_user_id;
  else if (root.demo_mode) s.own_user_id = root.own_user_id;
  s.homeserver = root.homeserver;
  s.quick_reactions = quick_reactions(root.settings.recent_emojis, root.settings.emoji_use_counts);
  s.recent_emojis = root.settings.recent_emojis;
  s.skin_tone = root.settings.emoji_skin_tone;
  // Keeps for each sender the avatar of their latest message. A message of time 200 replaces one
  // of 100, but an equal time does not, so of equals the first noted stays: pending rows, then the
  // main list, then the thread. Messages without an avatar url are passed over and do not clear
  // one found earlier.
  auto note_avatar = [&](const ChatMessage& m) {
    if (!m.sender_avatar_url) return;
    std::uint64_t number = timestamp_number(m.timestamp);
    auto found = s.sender_avatars.find(m.sender);
    if (found == s.sender_avatars.end()) s.sender_avatars.emplace(m.sender, std::make_pair(*m.sender_avatar_url, number));
    else if (number > found->second.second) found->second = {*m.sender_avatar_url, number};
  };
  if (const RoomSummary* room = root.selected_room())
    if (auto found = root.pending_rows.find(room->id); found != root.pending_rows.end())
      for (const auto& m : found->second) note_avatar(m);
  for (const auto& m : main_messages) note_avatar(m);
  for (const auto& m : root.thread_pane.messages) note_avatar(m);
  // A thread composer action running in the main composer's place shows its thread.
  if (root.thread_pane.action_marker) {
    s.thread_root = root.thread_pane.action_marker;
    s.load_error = root.thread_pane.load_error;
  }
  s.emoji_picker_target = root.emoji_picker_target;
  s.image_cache = root.image_cache;
  s.avatar_cache = root.loaded_images;
  s.own_device_verified = root.encryption_status == "Verified";
  s.undecryptable_count = root.undecryptable_count;
  return s;
}

}  // namespace tovren::ui
