/*
 * Two logs number each non-empty batch they record, so that a reader can ask what changed after
 * the number it last saw. ChangeLog keeps one entry per room and locks its mutex; EventEditLog
 * keeps single event ids and chunk moves, takes no lock here, and drops old entries, so its answer
 * may be incomplete.
 */
#include "mx/store/change_log.h"

#include <algorithm>

namespace mx::store {

// Needs the mutex held and the newest number passed in, which is why the end is the right hint
// below.
void ChangeLog::mark(const std::string& room_id, std::uint64_t at) {
  auto [it, added] = rooms_.try_emplace(room_id, at);
  if (!added) {
    // The room's earlier entry goes: only its last change counts.
    by_sequence_.erase({it->second, &it->first});
    it->second = at;
  }
  // Keys of an unordered_map keep their address while the element lives.
  by_sequence_.emplace_hint(by_sequence_.end(), at, &it->first);
}

void ChangeLog::record(const PendingChanges& changes) {
  if (changes.rooms.empty() && !changes.everything) return;
  std::lock_guard lock(mutex_);
  ++sequence_;
  if (changes.everything) everything_at_ = sequence_;
  for (const auto& room : changes.rooms) mark(room, sequence_);
}

ChangesSince ChangeLog::since(std::uint64_t seen) const {
  std::lock_guard lock(mutex_);
  ChangesSince out;
  out.now = sequence_;
  // Zero means the reader has seen nothing yet, so a list of changed rooms would not be enough.
  if (seen == 0 || everything_at_ > seen) {
    out.everything = true;
    return out;
  }
  for (auto it = by_sequence_.lower_bound({seen + 1, nullptr}); it != by_sequence_.end(); ++it) out.rooms.push_back(*it->second);
  return out;
}

namespace {

// A busy room's latest writes (a sync or a page of history is far less), and the whole log's.
constexpr std::size_t room_edit_limit = 8192;
constexpr std::size_t room_move_limit = 64;
constexpr std::size_t edit_log_limit = 262144;

}  // namespace

void EventEditLog::record(PendingEdits& edits) {
  if (edits.rooms.empty()) return;
  ++sequence_;
  for (auto& [room_id, pending] : edits.rooms) {
    Room& room = rooms_[room_id];
    for (std::string& id : pending.event_ids) room.event_ids.emplace_back(sequence_, std::move(id));
    // The strings were moved out, but the container still has its length.
    held_ids_ += pending.event_ids.size();
    for (const ChunkMove& m : pending.moves) room.moves.emplace_back(sequence_, m);
    while (room.event_ids.size() > room_edit_limit) {
      // The horizon is the newest number with a dropped entry: after losing an id from batch 7, a
      // reader at 7 is still served, one at 6 is not.
      room.horizon = std::max(room.horizon, room.event_ids.front().first);
      room.event_ids.pop_front();
      --held_ids_;
    }
    while (room.moves.size() > room_move_limit) {
      room.horizon = std::max(room.horizon, room.moves.front().first);
      room.moves.pop_front();
    }
  }
  edits.rooms.clear();
  // Past the total limit every room goes, and only readers already at the current number can still
  // get a complete answer.
  if (held_ids_ > edit_log_limit) {
    rooms_.clear();
    held_ids_ = 0;
    horizon_ = sequence_;
  }
}

EventEditLog::Since EventEditLog::since(const std::string& room_id, std::uint64_t seen) const {
  Since out;
  if (seen < horizon_) return out;
  out.complete = true;
  auto found = rooms_.find(room_id);
  if (found == rooms_.end()) return out;
  const Room& room = found->second;
  if (seen < room.horizon) {
    out.complete = false;
    return out;
  }
  // Ids come newest first and once each, while moves keep their recorded order and repeats.
  std::unordered_set<std::string_view> listed;
  for (auto it = room.event_ids.rbegin(); it != room.event_ids.rend() && it->first > seen; ++it)
    if (listed.insert(it->second).second) out.event_ids.push_back(it->second);
  auto first_move = std::find_if(room.moves.begin(), room.moves.end(), [&](const auto& m) { return m.first > seen; });
  for (auto it = first_move; it != room.moves.end(); ++it) out.moves.push_back(it->second);
  return out;
}

}  // namespace mx::store
