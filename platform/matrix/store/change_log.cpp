#include "mx/store/change_log.h"

namespace mx::store {

void ChangeLog::record(const PendingChanges& changes) {
  if (changes.rooms.empty() && !changes.everything) return;
  std::lock_guard lock(mutex_);
  ++sequence_;
  if (changes.everything) everything_at_ = sequence_;
  for (const auto& room : changes.rooms) rooms_[room] = sequence_;
}

void ChangeLog::room_changed(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  rooms_[room_id] = ++sequence_;
}

ChangesSince ChangeLog::since(std::uint64_t seen) const {
  std::lock_guard lock(mutex_);
  ChangesSince out;
  out.now = sequence_;
  if (seen == 0 || everything_at_ > seen) {
    out.everything = true;
    return out;
  }
  for (const auto& [room, at] : rooms_) {
    if (at > seen) out.rooms.push_back(room);
  }
  return out;
}

}  // namespace mx::store
