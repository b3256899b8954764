// What one refresh step changed in the room list, so that the push after it rebuilds only what
// the change reaches. Only the refresh steps fill it in; any other step leaves it unknown, and an
// unknown change rebuilds every region from the whole state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui {

struct RoomListChange {
  bool known = false;  // false: anything may have changed
  // Rooms added, removed or moved, a kind or a space's children changed, or a space itself
  // changed: the places of the rows and the scopes follow the whole list again.
  bool structure = false;
  bool rail_counts = false;  // a count, flag or direct chat the rail shows changed
  bool links = false;        // a name or an address the timeline's room links read changed
  std::vector<std::string> rooms;  // the rooms whose summaries changed, by id, when not structural
  // Each changed room's highlights and whether it had anything unread, before and after.
  struct Counts {
    std::string id;
    RoomKind kind = RoomKind::Text;
    std::uint64_t highlights_before = 0, highlights_after = 0;
    bool active_before = false, active_after = false;
    bool participants_changed = false;
  };
  std::vector<Counts> counts;

  // Notes that the room at one place went from `before` to `after` (same id).
  void note(const RoomSummary& before, const RoomSummary& after) {
    rooms.push_back(after.id);
    if (before.kind != after.kind || before.kind == RoomKind::Space || before.children != after.children ||
        before.parents != after.parents)
      structure = true;
    if (after.kind == RoomKind::Direct || before.unread != after.unread || before.notifications != after.notifications ||
        before.highlights != after.highlights || before.marked_unread != after.marked_unread ||
        before.participant_ids != after.participant_ids)
      rail_counts = true;
    auto active = [](const RoomSummary& r) { return r.marked_unread || r.unread > 0 || r.notifications > 0 || r.highlights > 0; };
    counts.push_back({after.id, after.kind, before.highlights, after.highlights, active(before), active(after),
                      before.participant_ids != after.participant_ids});
    if (before.name != after.name || before.addresses != after.addresses || before.canonical_alias != after.canonical_alias)
      links = true;
  }
  // Whether the push may patch the regions rather than build them again.
  bool patchable() const { return known && !structure; }
};

}  // namespace tovren::ui
