#include "ui/sidebar/sidebar_row_patches.h"

#include "ui/root/room_rules.h"
#include "ui/sidebar/sidebar_builder.h"

namespace tovren::ui {

SidebarRowPatches build_sidebar_row_patches(const RootState& root, const std::vector<std::string>& room_ids) {
  SidebarRowPatches patches;
  // As the full build counts them.
  for (const RoomSummary& room : root.rooms) {
    if (room.kind == RoomKind::Invite) ++patches.invite_count;
    else patches.mention_count = saturating_add(patches.mention_count, room.highlights);
  }
  const ScopeIndex index(root);
  const RoomSummary* selected = sidebar_selected_room(root);
  for (const std::string& id : room_ids)
    if (const RoomSummary* room = root.room_by_id(id)) patches.rows.push_back(channel_row_for(root, index, *room, selected, ""));
  return patches;
}

}  // namespace tovren::ui
