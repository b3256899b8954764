// The sidebar's part of a refresh that kept every room in its place: the rows of the rooms that
// changed, built again, and the counts beside the rows; the view puts each row where the room's
// row is (keeping its list's id, section and nesting) rather than taking a rebuilt list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/app/root_state.h"
#include "ui/sidebar/sidebar_snapshot.h"

namespace tovren::ui {

struct SidebarRowPatches {
  std::vector<ChannelRow> rows;  // one per changed room still in the list, by room id
  std::uint64_t invite_count = 0;
  std::uint64_t mention_count = 0;
};

SidebarRowPatches build_sidebar_row_patches(const RootState& root, const std::vector<std::string>& room_ids);

}  // namespace tovren::ui
