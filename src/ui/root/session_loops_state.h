// What the root keeps about the running session loops: the sync loop's status (what the connection
// banner shows), whether the sync was healthy at the previous refresh (the notification gate), the
// rooms with new events and the wake end of the sync loop.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/session_port/loops.h"

namespace tovren::ui {

struct SessionLoopsState {
  // Absent: the sync is healthy and no banner shows.
  std::optional<ConnectionStatus> connection_status;
  // Set by every refresh from the sync status; cleared by activation.
  bool healthy_at_last_refresh = false;
  // A healthy status asks the next pass to read the room list and apply it as a full refresh.
  bool reload_rooms = false;
  std::set<std::string> rooms_with_new_events;
  // The items of a pass whose room-list read failed, handed to the next pass ahead of new ones.
  std::vector<SessionNotice> carried_items;
  // The room whose newest page the timeline shows, and how many pages were applied.
  std::optional<std::string> page_room;
  std::uint64_t message_page_generation = 0;
  // The first incoming verification request of the own user not yet taken by the verification view.
  std::optional<std::string> incoming_verification;
  SyncLoopEnds sync;  // the wake end, kept while the sync loop runs
};

}  // namespace tovren::ui
