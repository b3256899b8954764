#include "ui/app/room_rules.h"

#include <QString>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "ui/regions/snapshots.h"

namespace tovren::ui {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

AvatarHandle loaded_image(const RootState& root, const std::optional<std::string>& url) {
  if (!url || !root.loaded_images) return nullptr;
  auto found = root.loaded_images->find(*url);
  return found == root.loaded_images->end() ? nullptr : found->second;
}

bool has_activity(const RoomSummary& room) {
  return room.marked_unread || room.unread > 0 || room.notifications > 0 || room.highlights > 0;
}

std::string direct_partner_name(const RootState& root, const RoomSummary& room, std::string* partner_id) {
  for (const auto& m : room.members) {
    if (m.user_id == root.own_user_id) continue;
    if (partner_id) *partner_id = m.user_id;
    if (!QString::fromStdString(m.name).trimmed().isEmpty()) return m.name;
    break;
  }
  return room.name;
}

std::string direct_partner_id(const RootState& root, const RoomSummary& room) {
  if (room.direct_user_id) return *room.direct_user_id;
  for (const MemberSummary& m : room.members)
    if (m.user_id != root.own_user_id) return m.user_id;
  return room.id;
}

namespace {
// Where a space sat in the list the last index was built from, and its children's storage.
struct SpaceAt {
  std::size_t position = 0;
  const std::string* children = nullptr;
  std::size_t child_count = 0;
};

// What the last index of this thread was built from: the spaces' children in list order and the
// cached hierarchies; and, for the quick look, the list's storage and stamp and where the spaces
// were in it.
struct ScopeSource {
  std::vector<std::pair<std::string, std::vector<std::string>>> spaces;
  std::map<std::string, std::vector<SpaceRoomSummary>> hierarchies;
  std::uint64_t stamp = 0;
  std::uint64_t generation = 0;
  const RoomSummary* rooms = nullptr;
  std::size_t room_count = 0;
  std::vector<SpaceAt> space_at;
};

bool built_from(const ScopeSource& source, const RootState& root) {
  std::size_t k = 0;
  for (const auto& room : root.rooms) {
    if (room.kind != RoomKind::Space) continue;
    if (k == source.spaces.size() || source.spaces[k].first != room.id || source.spaces[k].second != room.children) return false;
    ++k;
  }
  return k == source.spaces.size() && source.hierarchies == root.space_hierarchies;
}

// The quick look: the same list storage, no room's kind nor space's children changed in place
// since (the stamp), every space where it was with its children's storage, and the same
// hierarchies. A refresh that changed a few rooms' counts passes it without reading every room.
bool unchanged_since(const ScopeSource& source, const RootState& root) {
  if (source.stamp != root.scope_stamp || source.generation != root.room_list_generation || source.rooms != root.rooms.data() ||
      source.room_count != root.rooms.size())
    return false;
  for (const SpaceAt& at : source.space_at) {
    const RoomSummary& room = root.rooms[at.position];
    if (room.kind != RoomKind::Space || room.children.data() != at.children || room.children.size() != at.child_count) return false;
  }
  return source.hierarchies == root.space_hierarchies;
}

void note_storage(ScopeSource& source, const RootState& root) {
  source.stamp = root.scope_stamp;
  source.generation = root.room_list_generation;
  source.rooms = root.rooms.data();
  source.room_count = root.rooms.size();
  source.space_at.clear();
  for (std::size_t i = 0; i < root.rooms.size(); ++i) {
    const RoomSummary& room = root.rooms[i];
    if (room.kind == RoomKind::Space) source.space_at.push_back({i, room.children.data(), room.children.size()});
  }
}
}  // namespace

std::shared_ptr<const ScopeIndex::Sets> ScopeIndex::build(const RootState& root) {
  thread_local ScopeSource last_source;
  thread_local std::shared_ptr<const Sets> last_sets;
  if (last_sets && unchanged_since(last_source, root)) return last_sets;
  if (last_sets && built_from(last_source, root)) {
    note_storage(last_source, root);
    return last_sets;
  }
  ScopeSource source;
  auto sets = std::make_shared<Sets>();
  std::unordered_set<std::string> counted_spaces;
  for (const auto& room : root.rooms) {
    if (room.kind != RoomKind::Space) continue;
    source.spaces.emplace_back(room.id, room.children);
    auto& children = sets->children_of[room.id];
    for (const auto& child : room.children) {
      children.insert(child);
      sets->any_space_child.insert(child);
    }
    // As scope_activity counts a space: the children of the space's first room in the list, the
    // one the list's index names.
    if (counted_spaces.insert(room.id).second) {
      auto& times = sets->times_listed[room.id];
      for (const auto& child : room.children) ++times[child];
    }
  }
  for (const auto& [space, hierarchy] : root.space_hierarchies) {
    auto& children = sets->children_of[space];
    auto& listed = sets->hierarchy_of[space];
    auto& times = sets->times_listed[space];
    // Home hides the rooms of the spaces the user is in: the cached hierarchy of a space left
    // since lists rooms that no other scope shows.
    const bool joined_space = counted_spaces.contains(space);
    for (const auto& child : hierarchy) {
      children.insert(child.room_id);
      listed.insert(child.room_id);
      if (joined_space) sets->any_space_child.insert(child.room_id);
      sets->hierarchy_kind.try_emplace(child.room_id, child.kind);
      ++times[child.room_id];
    }
  }
  source.hierarchies = root.space_hierarchies;
  note_storage(source, root);
  last_source = std::move(source);
  last_sets = sets;
  return sets;
}

std::uint64_t ScopeIndex::times_listed(const std::string& space_id, const std::string& room_id) const {
  auto space = sets_->times_listed.find(space_id);
  if (space == sets_->times_listed.end()) return 0;
  auto found = space->second.find(room_id);
  return found == space->second.end() ? 0 : found->second;
}

ScopeIndex::ScopeIndex(const RootState& root) : sets_(build(root)) {}

RoomKind ScopeIndex::effective_kind(const RoomSummary& room) const {
  if (room.kind == RoomKind::Direct) return RoomKind::Direct;
  auto found = sets_->hierarchy_kind.find(room.id);
  return found == sets_->hierarchy_kind.end() ? room.kind : found->second;
}

bool ScopeIndex::in_hierarchy(const std::string& space_id, const std::string& room_id) const {
  auto found = sets_->hierarchy_of.find(space_id);
  return found != sets_->hierarchy_of.end() && found->second.contains(room_id);
}

bool ScopeIndex::in_scope(const NavigationScope& scope, const RoomSummary& room) const {
  if (room.kind == RoomKind::Space || room.kind == RoomKind::Invite) return false;
  switch (scope.kind) {
    case NavigationScope::Kind::Home: return room.kind != RoomKind::Direct && !sets_->any_space_child.count(room.id);
    case NavigationScope::Kind::Direct: return room.kind == RoomKind::Direct;
    case NavigationScope::Kind::Space: {
      // A direct chat lives in Direct alone, whichever space lists it.
      if (room.kind == RoomKind::Direct) return false;
      auto found = sets_->children_of.find(scope.space_id);
      return found != sets_->children_of.end() && found->second.count(room.id) > 0;
    }
  }
  return false;
}

bool room_in_scope(const RootState& root, const NavigationScope& scope, const RoomSummary& room) {
  return ScopeIndex(root).in_scope(scope, room);
}

ScopeActivity scope_activity(const RootState& root, const NavigationScope& scope) {
  return scope_activity(root, ScopeIndex(root), scope);
}

ScopeActivity scope_activity(const RootState& root, const ScopeIndex& index, const NavigationScope& scope) {
  ScopeActivity activity;
  const RoomSummary* open = root.main_view == MainView::Conversation ? root.selected_room() : nullptr;
  auto count = [&](const RoomSummary& room) {
    if (&room == open) return;
    if (has_activity(room)) activity.unread = true;
    activity.highlights = saturating_add(activity.highlights, room.highlights);
  };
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
  if (scope.kind == NavigationScope::Kind::Home) {
    for (const auto& room : root.rooms) {
      if (room.kind != RoomKind::Invite) continue;
      activity.unread = true;
      activity.highlights = saturating_add(activity.highlights, 1);
    }
  }
  return activity;
}

std::string room_display_name(const RootState& root, const RoomSummary& room) {
  if (room.kind != RoomKind::Direct) {
    for (const auto& [space, hierarchy] : root.space_hierarchies)
      for (const auto& child : hierarchy)
        if (child.room_id == room.id && !QString::fromStdString(child.name).trimmed().isEmpty() && child.name != room.id)
          return child.name;
  }
  return room.name;
}

RoomKind effective_room_kind(const RootState& root, const RoomSummary& room) {
  if (room.kind == RoomKind::Direct) return RoomKind::Direct;
  for (const auto& [space, hierarchy] : root.space_hierarchies)
    for (const auto& child : hierarchy)
      if (child.room_id == room.id) return child.kind;
  return room.kind;
}

NavigationScope scope_for_room(const RootState& state, const RoomSummary& room) {
  if (room.kind == RoomKind::Direct) return {NavigationScope::Kind::Direct, {}};
  for (const RoomSummary& space : state.rooms)
    if (space.kind == RoomKind::Space && std::find(space.children.begin(), space.children.end(), room.id) != space.children.end())
      return {NavigationScope::Kind::Space, space.id};
  return {};
}

}  // namespace tovren::ui
