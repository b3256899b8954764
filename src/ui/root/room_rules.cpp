/*
 * Answers which rooms belong to a navigation scope, what activity a scope shows, and which name,
 * kind and image a room is given. A room's place and kind can come from its own summary or from a
 * loaded space hierarchy, and the functions here settle which one counts. ScopeIndex gathers both
 * sources into lookup tables once, while the free functions search the root state directly or
 * build an index for a single question.
 */
#include "ui/root/room_rules.h"

#include <QString>

#include <algorithm>
#include <limits>

#include "ui/regions/snapshots.h"

namespace tovren::ui {

// Tests against the maximum less b, because the sum itself would wrap round: with a one below the
// maximum and b = 3, the result is the maximum, not 1.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Null covers three cases alike: no address, no image map, and an address without an entry.
AvatarHandle loaded_image(const RootState& root, const std::optional<std::string>& url) {
  if (!url || !root.loaded_images) return nullptr;
  auto found = root.loaded_images->find(*url);
  return found == root.loaded_images->end() ? nullptr : found->second;
}

bool has_activity(const RoomSummary& room) {
  return room.marked_unread || room.unread > 0 || room.notifications > 0 || room.highlights > 0;
}

// Only the first member who isn't the own user is considered. If that name is blank the room's
// name is returned, yet partner_id is already set; with no other member, partner_id stays
// untouched.
std::string direct_partner_name(const RootState& root, const RoomSummary& room, std::string* partner_id) {
  for (const auto& m : room.members) {
    if (m.user_id == root.own_user_id) continue;
    if (partner_id) *partner_id = m.user_id;
    if (!QString::fromStdString(m.name).trimmed().isEmpty()) return m.name;
    break;
  }
  return room.name;
}

// A space's children are the union of its summary's list and its loaded hierarchy, so a space
// known from one source alone still has an entry.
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
    auto& listed = hierarchy_of_[space];
    for (const auto& child : hierarchy) {
      children.insert(child.room_id);
      listed.insert(child.room_id);
      any_space_child_.insert(child.room_id);
      // The first hierarchy to list a room decides its kind, as in effective_room_kind, which
      // walks them in the same order.
      hierarchy_kind_.try_emplace(child.room_id, child.kind);
    }
  }
}

RoomKind ScopeIndex::effective_kind(const RoomSummary& room) const {
  if (room.kind == RoomKind::Direct) return RoomKind::Direct;
  auto found = hierarchy_kind_.find(room.id);
  return found == hierarchy_kind_.end() ? room.kind : found->second;
}

bool ScopeIndex::in_hierarchy(const std::string& space_id, const std::string& room_id) const {
  auto found = hierarchy_of_.find(space_id);
  return found != hierarchy_of_.end() && found->second.contains(room_id);
}

bool ScopeIndex::in_scope(const NavigationScope& scope, const RoomSummary& room) const {
  // Invitations belong to no scope; scope_activity adds them to Home itself.
  if (room.kind == RoomKind::Space || room.kind == RoomKind::Invite) return false;
  switch (scope.kind) {
    // Home takes what no space lists. A direct room listed by a space is in both the Direct scope
    // and that space's.
    case NavigationScope::Kind::Home: return room.kind != RoomKind::Direct && !any_space_child_.count(room.id);
    case NavigationScope::Kind::Direct: return room.kind == RoomKind::Direct;
    case NavigationScope::Kind::Space: {
      auto found = children_of_.find(scope.space_id);
      return found != children_of_.end() && found->second.count(room.id) > 0;
    }
  }
  return false;
}

bool room_in_scope(const RootState& root, const NavigationScope& scope, const RoomSummary& room) {
  return ScopeIndex(root).in_scope(scope, room);
}

// Builds a whole index for one answer; to ask about several scopes, build one and use the overload
// below.
ScopeActivity scope_activity(const RootState& root, const NavigationScope& scope) {
  return scope_activity(root, ScopeIndex(root), scope);
}

ScopeActivity scope_activity(const RootState& root, const ScopeIndex& index, const NavigationScope& scope) {
  ScopeActivity activity;
  const RoomSummary* open = root.main_view == MainView::Conversation ? root.selected_room() : nullptr;
  auto count = [&](const RoomSummary& room) {
    // The open conversation adds nothing. The match is by address, so count must be given the
    // stored summaries, not copies.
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
    // Reached even when the space has no summary of its own, so its hierarchy still counts.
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
      // Each invitation weighs as one highlight: rooms with 3 highlights and two invitations give
      // 5.
      activity.highlights = saturating_add(activity.highlights, 1);
    }
  }
  return activity;
}

// A hierarchy's name wins over the summary's, except for direct rooms. Blank names and names that
// merely repeat the room id are passed over, and the search goes on to the next entry.
std::string room_display_name(const RootState& root, const RoomSummary& room) {
  if (room.kind != RoomKind::Direct) {
    for (const auto& [space, hierarchy] : root.space_hierarchies)
      for (const auto& child : hierarchy)
        if (child.room_id == room.id && !QString::fromStdString(child.name).trimmed().isEmpty() && child.name != room.id)
          return child.name;
  }
  return room.name;
}

// Gives the answer of ScopeIndex::effective_kind without an index, by scanning every hierarchy
// until the room turns up.
RoomKind effective_room_kind(const RootState& root, const RoomSummary& room) {
  if (room.kind == RoomKind::Direct) return RoomKind::Direct;
  for (const auto& [space, hierarchy] : root.space_hierarchies)
    for (const auto& child : hierarchy)
      if (child.room_id == room.id) return child.kind;
  return room.kind;
}

}  // namespace tovren::ui
