// Event-type overrides this client saved that a room list read since may not know of yet. The room
// list is read from the local store, which the sync fills later than the homeserver accepts a
// change, so a list read at once (or on the next refresh) can hold the levels from before one or
// more saves. Such a list gets the saved levels; a list holding any other levels has caught up
// (with this save or a newer change), and the record goes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui::room_settings {

using EventLevels = std::map<std::string, std::int64_t>;

struct SavedEventLevels {
  std::string room_id;
  EventLevels saved;               // the levels the newest save left
  std::vector<EventLevels> older;  // levels a list older than that save may still hold
  bool operator==(const SavedEventLevels&) const = default;
};

// A save's outcome, in the order the saves were made: its levels become the room's newest; the
// levels it started from, and those of an earlier save not seen yet, become older.
void record_saved_event_levels(std::vector<SavedEventLevels>& records, const std::string& room_id, EventLevels before,
                               EventLevels after);
// Applied to every room list before it is shown.
void keep_saved_event_levels(std::vector<SavedEventLevels>& records, std::vector<RoomSummary>& rooms);

}  // namespace tovren::ui::room_settings
