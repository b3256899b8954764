#include "mx/store/change_log.h"

namespace mx::store {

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
  if (seen == 0 || everything_at_ > seen) {
    out.everything = true;
    return out;
  }
  for (auto it = by_sequence_.lower_bound({seen + 1, nullptr}); it != by_sequence_.end(); ++it) out.rooms.push_back(*it->second);
  return out;
}

}  // namespace mx::store
