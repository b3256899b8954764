// The room header's slice of the root state: the pinned-messages panel.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/session_port/pins.h"

namespace tovren::ui {

// The pinned-messages panel: the room it shows and its pinned event ids, newest first.
struct PinnedPanelState {
  std::optional<std::string> room_id;
  std::vector<std::string> event_ids;
  std::uint64_t reloads = 0;  // how often the cards were reset from the room's list
  // The cards loaded so far, in the order of `event_ids`; the next batch starts after them.
  std::vector<port::PinnedCard> cards;
  bool loading = false;
  std::optional<std::string> error;
  // Raised by every reload: a batch read for an older list is dropped.
  std::uint64_t generation = 0;
};

struct RoomHeaderState {
  PinnedPanelState pinned;
  // Pin changes in flight by (room id, event id): one per room at a time.
  std::set<std::pair<std::string, std::string>> pending_pin_changes;
};

}  // namespace tovren::ui
