/*
 * Lays the user's own read, unread and notification-mode changes over room summaries that may lag
 * behind them. A read or unread change is applied and recorded once, then reapplied each time the
 * list is replaced, until the list agrees or, for a read mark, newer activity overrides it.
 * Per-room activity counters let a caller's earlier look at a room be recognised as outdated.
 */
#include "ui/app/local_room_marks.h"

namespace tovren::ui::notifications {

namespace {
void clear_unread(RoomSummary& room) {
  room.unread = room.notifications = room.highlights = 0;
  room.marked_unread = false;
}
}  // namespace

std::optional<std::uint64_t> LocalRoomMarks::activity_of(const std::string& room_id) const {
  auto found = activity.find(room_id);
  return found == activity.end() ? std::nullopt : std::optional(found->second);
}

bool shows_unread(const RoomSummary& room) {
  return room.marked_unread || room.unread != 0 || room.notifications != 0 || room.highlights != 0;
}

void apply_local_read_mark(LocalRoomMarks& marks, RoomSummary& room, bool unread, std::uint64_t at,
                           std::optional<std::uint64_t> expected_activity) {
  // The previous mark goes first, even when no new one is recorded below.
  marks.read.erase(room.id);
  // Both sides are optional: a room without a counter matches only an expectation of none.
  const bool stale = marks.activity_of(room.id) != expected_activity;
  if (unread) {
    if (room.marked_unread) return;
    room.marked_unread = true;
    marks.read[room.id] = ReadMark{at, true};
    return;
  }
  // Activity exactly at `at` counts as read: with `at` 100, a latest activity of 100 passes and
  // 101 does not.
  if (room.latest_activity > at || stale || !shows_unread(room)) return;
  clear_unread(room);
  marks.read[room.id] = ReadMark{at, false};
}

void reapply_local_read_marks(LocalRoomMarks& marks, std::vector<RoomSummary>& rooms,
                              const std::set<std::string>& new_activity) {
  // Counts before the marks are examined. A missing counter starts at 0, so the first activity
  // makes it 1, which differs from none.
  for (const std::string& id : new_activity) ++marks.activity[id];
  if (!marks.read.empty()) {
    for (RoomSummary& room : rooms) {
      auto mark = marks.read.find(room.id);
      if (mark == marks.read.end()) continue;
      if (mark->second.unread) {
        if (room.marked_unread) {
          // The list now says unread itself, so the mark has done its work.
          marks.read.erase(mark);
        } else {
          room.marked_unread = true;
        }
        continue;
      }
      if (!new_activity.contains(room.id) && room.latest_activity <= mark->second.at && shows_unread(room)) {
        clear_unread(room);
      } else {
        // Reached on newer activity, whose counts must stay visible, or when the list already
        // shows the room as read.
        marks.read.erase(mark);
      }
    }
  }
  if (!marks.modes.empty()) {
    for (RoomSummary& room : rooms) {
      auto mark = marks.modes.find(room.id);
      if (mark == marks.modes.end()) continue;
      // Both fields must agree; the same level with a different inherited flag keeps the mark.
      if (room.notification_mode == mark->second.mode && room.notification_inherited == mark->second.inherited) {
        marks.modes.erase(mark);
      } else {
        room.notification_mode = mark->second.mode;
        room.notification_inherited = mark->second.inherited;
      }
    }
  }
}

}  // namespace tovren::ui::notifications
