// Local read, unread and notification-mode marks: the server learns of a change at once, the room
// list only with a later sync. The marks keep the room list showing what the user did until the
// synced state agrees or newer activity makes them obsolete.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui::notifications {

struct ReadMark {
  std::uint64_t at = 0;  // in the unit of RoomSummary::latest_activity
  bool unread = false;   // false: read up to `at`; true: marked unread
  bool operator==(const ReadMark&) const = default;
};

struct ModeMark {
  NotificationLevel mode = NotificationLevel::All;
  bool inherited = false;
  bool operator==(const ModeMark&) const = default;
};

struct LocalRoomMarks {
  std::map<std::string, std::uint64_t> activity;  // refreshes that brought new activity, per room
  std::map<std::string, ReadMark> read;
  std::map<std::string, ModeMark> modes;

  // The room's activity counter; none before its first new activity.
  std::optional<std::uint64_t> activity_of(const std::string& room_id) const;
};

// Whether the room shows anything unread.
bool shows_unread(const RoomSummary& room);

// Records a read (or unread) mark for the room and applies it to its summary. A read mark is
// dropped when the room's activity counter is no longer `expected_activity` (new activity arrived
// since the caller looked) or when the room was active after `at`.
void apply_local_read_mark(LocalRoomMarks& marks, RoomSummary& room, bool unread, std::uint64_t at,
                           std::optional<std::uint64_t> expected_activity);

// After the room list was replaced: counts the new activity, then re-applies every mark the list
// does not agree with yet and forgets the others.
void reapply_local_read_marks(LocalRoomMarks& marks, std::vector<RoomSummary>& rooms,
                              const std::set<std::string>& new_activity);

}  // namespace tovren::ui::notifications
