// What the root keeps about the running session loops: the sync loop's status (what the connection
// banner shows), whether the sync was healthy at the previous refresh (the notification gate), the
// rooms with new events and the wake end of the sync loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/shared_rooms.h"
#include "ui/app/room_list_change.h"
#include "ui/session_port/loops.h"

namespace tovren::ui {

// The start-up load: the cached room list, then the store's, then the selected room's first page,
// each applied only while its generation is the latest (a new start turns older ones stale).
struct StartUpLoadState {
  std::uint64_t generation = 0;
  bool room_list_loaded = false;  // a room-list read of this load finished, either way
  std::optional<std::string> room_list_error;
  std::optional<std::string> first_messages_room;  // the room whose first page is still loading
};

struct SessionLoopsState {
  // Absent: the sync is healthy and no banner shows.
  std::optional<ConnectionStatus> connection_status;
  // Set from the sync status by every refresh and every start-up room list; cleared by activation.
  bool healthy_at_last_refresh = false;
  // When the last message or invitation cue played; none since activation.
  std::optional<std::chrono::steady_clock::time_point> last_sound_cue;
  StartUpLoadState startup;
  std::set<std::string> rooms_with_new_events;
  // The items of a pass whose room-list read failed, handed to the next pass ahead of new ones.
  std::vector<SessionNotice> carried_items;
  // The room whose newest page the timeline shows, and how many pages were applied.
  std::optional<std::string> page_room;
  std::uint64_t message_page_generation = 0;
  // The open room's news could not be taken in by name: the next pass reads its newest page whole.
  bool page_read_due = false;
  SyncLoopEnds sync;  // the wake end, kept while the sync loop runs
  // The shared summaries the room list was last merged from, by position, and the list's
  // generation then: a room handed on as the same object again has not changed since.
  SharedRoomList room_sources;
  std::uint64_t room_sources_generation = 0;
  // What the refresh step now running changed in the list; the push after the step takes it.
  RoomListChange room_change;
};

}  // namespace tovren::ui
