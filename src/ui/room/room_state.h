// The room header's slice of the root state: the pinned-messages panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovren::ui {

// The pinned-messages panel: the room it shows and its pinned event ids, newest first.
struct PinnedPanelState {
  std::optional<std::string> room_id;
  std::vector<std::string> event_ids;
  std::uint64_t reloads = 0;  // how often the cards were reset from the room's list
};

struct RoomHeaderState {
  PinnedPanelState pinned;
};

}  // namespace tovren::ui
