// The picture an entry of the quick switcher shows: the room's own; for a direct chat the other
// person's, coloured by that person's id; for a channel without a picture its space's picture or
// initial. Worked out afresh for every row and kept nowhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/app/state/quick_switch_state.h"

namespace tovren::ui {

struct RootState;

struct QuickSwitchAvatar {
  std::string colour_seed;  // the text whose hash picks a generated avatar's colour
  std::string initial;
  std::optional<std::string> image_source;
  RoomKind kind = RoomKind::Text;

  bool operator==(const QuickSwitchAvatar&) const = default;
};

QuickSwitchAvatar quick_switch_entry_avatar(const RootState& root, const QuickSwitchCandidate& candidate);
// The picture addresses of all entries (for the downloads), worked out with one look at the spaces.
std::vector<std::optional<std::string>> quick_switch_avatar_sources(const RootState& root,
                                                                    const std::vector<QuickSwitchCandidate>& candidates);

}  // namespace tovren::ui
