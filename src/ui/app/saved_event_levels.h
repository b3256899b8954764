// Event-type overrides this client saved that the room lists may not know of yet. A room list is
// read from the local store, which the sync fills later than the homeserver accepts a change, so a
// list read at once (or by the next refresh) can hold the levels from before one or more saves.
// Such a list gets the saved levels; a list holding levels that are neither older nor the saved
// ones carries a newer change, and the record goes; so does it once a sync refresh reads the saved
// levels from the store itself.
#pragma once

#include <cstdint>
#include <functional>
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
// Applied to every room list shown (again and again to the same list changes nothing).
void keep_saved_event_levels(std::vector<SavedEventLevels>& records, std::vector<RoomSummary>& rooms);
// A sync refresh's list as the store gives it (`room_in_list`: the room of that id, or null): the
// records of rooms it shows with the saved levels, or no longer holds, go.
void forget_seen_event_levels(std::vector<SavedEventLevels>& records,
                              const std::function<const RoomSummary*(const std::string&)>& room_in_list);

}  // namespace tovren::ui::room_settings
