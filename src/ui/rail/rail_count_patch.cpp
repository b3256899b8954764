#include "ui/rail/rail_count_patch.h"

#include <algorithm>
#include <limits>

#include "ui/app/room_rules.h"

namespace tovren::ui {

namespace {
constexpr std::uint64_t count_limit = std::numeric_limits<std::uint64_t>::max() / 4;

// `total` moved on by `times` times the change from `before` to `after`; false when it would
// leave the range in which the full build's saturating sum is exact.
bool move_on(std::uint64_t& total, std::uint64_t times, std::uint64_t before, std::uint64_t after) {
  if (total >= count_limit || before >= count_limit / 16 || after >= count_limit / 16 || times > 16) return false;
  if (total < times * before) return false;
  total = total - times * before + times * after;
  return true;
}
}  // namespace

std::optional<ServerRailSnapshot> patch_server_rail_counts(const RootState& root, const ServerRailSnapshot& shown,
                                                           const RoomListChange& change) {
  ServerRailSnapshot s = shown;
  const ScopeIndex index(root);
  const RoomSummary* open = root.main_view == MainView::Conversation ? root.selected_room() : nullptr;
  for (const RoomListChange::Counts& c : change.counts) {
    // Only rooms a space or Home counts, which kept or gained their unread state.
    if (c.kind != RoomKind::Text && c.kind != RoomKind::Voice) return std::nullopt;
    if (c.participants_changed || (c.active_before && !c.active_after)) return std::nullopt;
    const RoomSummary* room = root.room_by_id(c.id);
    if (!room) return std::nullopt;
    if (!move_on(s.total_highlights, 1, c.highlights_before, c.highlights_after)) return std::nullopt;
    if (room == open) continue;  // the open room counts in no scope
    for (SpaceRailItem& item : s.space_items) {
      // As scope_activity counts a space: its children of a text or voice kind, then its
      // hierarchy's entries, each as often as it is listed (looked up, not counted again).
      const std::uint64_t times = index.times_listed(item.room_id, c.id);
      if (times == 0) continue;
      if (!move_on(item.highlights, times, c.highlights_before, c.highlights_after)) return std::nullopt;
      if (c.active_after) item.unread = true;
    }
    if (c.active_after && index.in_scope({NavigationScope::Kind::Home, {}}, *room)) s.home_unread = true;
  }
  return s;
}

}  // namespace tovren::ui
