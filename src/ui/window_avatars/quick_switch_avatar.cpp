/*
 * Chooses an entry's picture, initial and colour seed by trying the listed room first, then, for a
 * preview, the space hierarchies, and last the bare candidate. Both public functions go through
 * entry_avatar and differ only in how a parent space is found: by a scan for a single entry, or
 * through a map built once for a whole list. The two ways must agree, or the downloads would ask
 * for another picture than the one drawn.
 */
#include "ui/window_avatars/quick_switch_avatar.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "ui/avatar/generated_avatar.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

namespace {

// The first space of the room list that lists the room among its children.
const RoomSummary* parent_space(const RootState& root, const std::string& room_id) {
  for (const RoomSummary& space : root.rooms)
    if (space.kind == RoomKind::Space && std::ranges::find(space.children, room_id) != space.children.end()) return &space;
  return nullptr;
}

using ParentOf = std::function<const RoomSummary*(const std::string&)>;

// A channel without a picture of its own shows its space's.
void space_fallback(const RootState& root, const std::string& space_id, QuickSwitchAvatar& out) {
  // Replaces the entry's own seed, so all channels that fall back to one space share its colour.
  out.colour_seed = space_id;
  out.kind = RoomKind::Space;
  if (const RoomSummary* space = root.room_by_id(space_id)) {
    out.initial = avatar::name_initial(space->name);
    out.image_source = space->avatar_url;
    return;
  }
  // A space that is not in the room list may still appear as an entry in a hierarchy.
  for (const auto& [id, entries] : root.space_hierarchies)
    for (const SpaceRoomSummary& entry : entries)
      if (entry.room_id == space_id) {
        out.initial = avatar::name_initial(entry.name);
        out.image_source = entry.avatar_url;
        return;
      }
  out.initial = std::string(1, 'S');  // an unknown space
  out.image_source.reset();
}

QuickSwitchAvatar entry_avatar(const RootState& root, const QuickSwitchCandidate& candidate, const ParentOf& parent_of) {
  QuickSwitchAvatar out;
  // Starting values from the candidate; they stand wherever no case below replaces them.
  out.colour_seed = candidate.room_id;
  out.initial = avatar::name_initial(candidate.title);
  if (const RoomSummary* room = root.room_by_id(candidate.room_id)) {
    const RoomKind kind = effective_room_kind(root, *room);
    out.image_source = room->avatar_url;
    if (room->kind == RoomKind::Direct || room->invite_is_direct) {
      // With several other members the first in list order is taken. If there is none, the room's
      // own seed and picture stay.
      auto other = std::ranges::find_if(room->members, [&](const MemberSummary& m) { return m.user_id != root.own_user_id; });
      if (other != room->members.end()) {
        out.colour_seed = other->user_id;
        if (!room->avatar_url) out.image_source = other->avatar_url;
      }
      out.kind = RoomKind::Direct;
      return out;
    }
    if (room->kind == RoomKind::Space || room->avatar_url) {
      out.kind = kind;
      return out;
    }
    const RoomSummary* space = parent_of(room->id);
    if (!space) {
      out.kind = kind;
      out.image_source.reset();
      return out;
    }
    space_fallback(root, space->id, out);
    return out;
  }
  if (candidate.target.kind == QuickSwitchTarget::Kind::Preview) {
    const SpaceRoomSummary* entry = nullptr;
    if (auto found = root.space_hierarchies.find(candidate.target.space_id); found != root.space_hierarchies.end())
      for (const SpaceRoomSummary& e : found->second)
        if (e.room_id == candidate.target.room_id) {
          entry = &e;
          break;
        }
    // A preview with its own picture keeps the candidate's seed and initial.
    if (entry && entry->avatar_url) {
      out.image_source = entry->avatar_url;
      out.kind = entry->kind;
      return out;
    }
    // An entry that names its parent falls back to that space; one that names none, or was not
    // found, falls back to the target's space.
    space_fallback(root, entry && entry->parent_id ? *entry->parent_id : candidate.target.space_id, out);
    return out;
  }
  // The entry's room has left the room list.
  out.kind = RoomKind::Text;
  return out;
}

}  // namespace

QuickSwitchAvatar quick_switch_entry_avatar(const RootState& root, const QuickSwitchCandidate& candidate) {
  return entry_avatar(root, candidate, [&](const std::string& id) { return parent_space(root, id); });
}

std::vector<std::optional<std::string>> quick_switch_avatar_sources(const RootState& root,
                                                                    const std::vector<QuickSwitchCandidate>& candidates) {
  std::unordered_map<std::string, const RoomSummary*> parents;
  // `emplace` keeps the first space for a child: if A and then B list the same room, it maps to A,
  // just as parent_space returns A.
  for (const RoomSummary& space : root.rooms)
    if (space.kind == RoomKind::Space)
      for (const std::string& child : space.children) parents.emplace(child, &space);
  ParentOf parent_of = [&](const std::string& id) -> const RoomSummary* {
    auto found = parents.find(id);
    return found == parents.end() ? nullptr : found->second;
  };
  std::vector<std::optional<std::string>> out;
  out.reserve(candidates.size());
  // Absent pictures are kept as empty optionals, so each result has the same index as its
  // candidate.
  for (const QuickSwitchCandidate& c : candidates) out.push_back(entry_avatar(root, c, parent_of).image_source);
  return out;
}

}  // namespace tovren::ui
