#include "ui/panes/sidebar_activity.h"

#include "ui/root/room_rules.h"

namespace tovren::ui {

SidebarActivityRows build_sidebar_activity_rows(const RootState& root) {
  SidebarActivityRows rows;
  rows.shown = root.workspace_shown() && root.scope.kind == NavigationScope::Kind::Home;
  rows.signed_in = root.workspace_shown();
  for (const RoomSummary& room : root.rooms) {
    if (room.kind == RoomKind::Invite) ++rows.invite_count;
    else rows.mention_count = saturating_add(rows.mention_count, room.highlights);
  }
  rows.invites_active = root.main_view == MainView::Invitations;
  rows.mentions_active = root.main_view == MainView::Mentions;
  return rows;
}

}  // namespace tovren::ui
