// The sidebar's Mentions and Invitations rows under Home: their counts and which of their panes
// the conversation column shows.
#pragma once

#include <cstdint>

namespace tovren::ui {

struct RootState;

struct SidebarActivityRows {
  bool shown = false;      // Home scope only
  bool signed_in = false;  // the Mentions row opens the inbox only with a workspace
  std::uint64_t invite_count = 0;   // invited rooms
  std::uint64_t mention_count = 0;  // highlights of the rooms that are not invitations
  bool invites_active = false;
  bool mentions_active = false;
  bool operator==(const SidebarActivityRows&) const = default;
};

SidebarActivityRows build_sidebar_activity_rows(const RootState& root);

}  // namespace tovren::ui
