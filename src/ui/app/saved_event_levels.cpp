/*
 * Patches room lists with this client's saved event levels until the store catches up. Each room
 * has one record, which saves extend and shown lists are checked against. Levels compare as whole
 * maps, so one differing entry makes them different.
 */
#include "ui/app/saved_event_levels.h"

#include <algorithm>
#include <utility>

namespace tovren::ui::room_settings {

void record_saved_event_levels(std::vector<SavedEventLevels>& records, const std::string& room_id, EventLevels before,
                               EventLevels after) {
  auto found = std::find_if(records.begin(), records.end(), [&](const SavedEventLevels& r) { return r.room_id == room_id; });
  if (found == records.end()) found = records.insert(records.end(), SavedEventLevels{room_id, {}, {}});
  else found->older.push_back(std::move(found->saved));
  // Saving A to B and then B to A leaves only B in older, with A as saved.
  found->older.push_back(std::move(before));
  // A save that changed nothing must not count its own levels as older.
  std::erase(found->older, after);
  found->saved = std::move(after);
}

void keep_saved_event_levels(std::vector<SavedEventLevels>& records, std::vector<RoomSummary>& rooms) {
  std::erase_if(records, [&](const SavedEventLevels& record) {
    auto room = std::find_if(rooms.begin(), rooms.end(), [&](const RoomSummary& r) { return r.id == record.room_id; });
    if (room == rooms.end()) return false;  // a list without the room says nothing about its levels
    EventLevels& shown = room->power_levels.events;
    // The match may come from an earlier patch made here, so it doesn't prove the store caught up
    // and the record stays.
    if (shown == record.saved) return false;
    if (std::find(record.older.begin(), record.older.end(), shown) == record.older.end()) return true;
    shown = record.saved;
    return false;
  });
}

void forget_seen_event_levels(std::vector<SavedEventLevels>& records,
                              const std::function<const RoomSummary*(const std::string&)>& room_in_list) {
  std::erase_if(records, [&](const SavedEventLevels& record) {
    const RoomSummary* room = room_in_list(record.room_id);
    // Needs the list before patching, since patched levels would match and drop the record too
    // early.
    return !room || room->power_levels.events == record.saved;
  });
}

}  // namespace tovren::ui::room_settings
