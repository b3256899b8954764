// Whether the sidebar's Mentions and Invitations rows show (Home only) and the inbox can open; their
// counts and active marks are the sidebar snapshot's own.
#pragma once

#include <cstdint>

namespace tovren::ui {

struct RootState;

struct SidebarActivityRows {
  bool shown = false;      // Home scope only
  bool signed_in = false;  // the Mentions row opens the inbox only with a workspace
  bool operator==(const SidebarActivityRows&) const = default;
};

SidebarActivityRows build_sidebar_activity_rows(const RootState& root);

}  // namespace tovren::ui
