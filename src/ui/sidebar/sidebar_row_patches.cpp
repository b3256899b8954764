#include "ui/sidebar/sidebar_row_patches.h"
#include "ui/sidebar/sidebar_count_patch.h"

#include <limits>

#include "ui/app/room_rules.h"
#include "ui/sidebar/sidebar_builder.h"

namespace tovren::ui {

namespace {
void count_over_the_list(const RootState& root, SidebarRowPatches& patches) {
  // As the full build counts them.
  patches.invite_count = 0;
  patches.mention_count = 0;
  for (const RoomSummary& room : root.rooms) {
    if (room.kind == RoomKind::Invite) ++patches.invite_count;
    else patches.mention_count = saturating_add(patches.mention_count, room.highlights);
  }
}

void add_rows(const RootState& root, const ScopeIndex& index, const std::vector<std::string>& room_ids, SidebarRowPatches& patches) {
  const RoomSummary* selected = sidebar_selected_room(root);
  for (const std::string& id : room_ids)
    if (const RoomSummary* room = root.room_by_id(id)) patches.rows.push_back(channel_row_for(root, index, *room, selected, ""));
}
}  // namespace

SidebarRowPatches build_sidebar_row_patches(const RootState& root, const std::vector<std::string>& room_ids) {
  SidebarRowPatches patches;
  count_over_the_list(root, patches);
  add_rows(root, ScopeIndex(root), room_ids, patches);
  return patches;
}

SidebarRowPatches build_sidebar_row_patches(const RootState& root, const RoomListChange& change,
                                            const ChannelSidebarSnapshot& shown) {
  SidebarRowPatches patches;
  // No room changed its kind: the invitations stay; the mentions move by each changed room's.
  patches.invite_count = shown.invite_count;
  patches.mention_count = shown.mention_count;
  // Exact while far from the largest count, where the full build's sum saturates.
  constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 4;
  for (const RoomListChange::Counts& c : change.counts) {
    if (c.kind == RoomKind::Invite) continue;
    std::uint64_t& total = patches.mention_count;
    if (total >= limit || c.highlights_before >= limit || c.highlights_after >= limit || total < c.highlights_before) {
      count_over_the_list(root, patches);
      break;
    }
    total = total - c.highlights_before + c.highlights_after;
  }
  add_rows(root, ScopeIndex(root), change.rooms, patches);
  return patches;
}

}  // namespace tovren::ui
