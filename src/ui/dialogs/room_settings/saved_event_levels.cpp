/*
 * Keeps a room list from falling back to event levels that a save has already replaced: one
 * function records each save, the other patches lists read later and drops records no longer
 * needed.
 */
#include "ui/dialogs/room_settings/saved_event_levels.h"

#include <algorithm>
#include <utility>

namespace tovren::ui::room_settings {

void record_saved_event_levels(std::vector<SavedEventLevels>& records, const std::string& room_id, EventLevels before,
                               EventLevels after) {
  auto found = std::find_if(records.begin(), records.end(), [&](const SavedEventLevels& r) { return r.room_id == room_id; });
  if (found == records.end()) found = records.insert(records.end(), SavedEventLevels{room_id, {}, {}});
  else found->older.push_back(std::move(found->saved));
  found->older.push_back(std::move(before));
  // A save that changed nothing must not mark its own levels as older, or the record would never go.
  std::erase(found->older, after);
  found->saved = std::move(after);
}

void keep_saved_event_levels(std::vector<SavedEventLevels>& records, std::vector<RoomSummary>& rooms) {
  std::erase_if(records, [&](const SavedEventLevels& record) {
    auto room = std::find_if(rooms.begin(), rooms.end(), [&](const RoomSummary& r) { return r.id == record.room_id; });
    if (room == rooms.end()) return true;
    EventLevels& shown = room->power_levels.events;
    // After saves from 0 to 50 and from 50 to 100, older holds the maps with 0 and 50: a list
    // showing either gets 100, while one showing 100 or 75 ends the record.
    if (std::find(record.older.begin(), record.older.end(), shown) == record.older.end()) return true;
    shown = record.saved;
    return false;
  });
}

}  // namespace tovren::ui::room_settings
