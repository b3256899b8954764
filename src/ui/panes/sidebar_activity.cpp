/*
 * Derives both flags from the root state; shown also needs the Home scope, so it never holds
 * without signed_in.
 */
#include "ui/panes/sidebar_activity.h"

#include "ui/app/room_rules.h"

namespace tovren::ui {

SidebarActivityRows build_sidebar_activity_rows(const RootState& root) {
  SidebarActivityRows rows;
  rows.shown = root.workspace_shown() && root.scope.kind == NavigationScope::Kind::Home;
  rows.signed_in = root.workspace_shown();
  return rows;
}

}  // namespace tovren::ui
