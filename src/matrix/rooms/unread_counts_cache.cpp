/*
 * Keeps one entry per room behind a mutex; a lookup succeeds only if the stored key equals the
 * caller's, and remembering a room again replaces its entry.
 */
#include "matrix/rooms/unread_counts_cache.h"

namespace tovren::matrix {

std::optional<mx::LocalUnreadCounts> UnreadCountsCache::find(const std::string& room_id, const UnreadCountsKey& key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(room_id);
  if (it == entries_.end() || !(it->second.key == key)) return std::nullopt;
  return it->second.counts;
}

void UnreadCountsCache::remember(const std::string& room_id, UnreadCountsKey key, mx::LocalUnreadCounts counts) {
  std::lock_guard lock(mutex_);
  // Replacing a known room's entry does not grow the map, so a full cache is emptied only for a
  // new room.
  if (entries_.size() >= unread_counts_cache_limit && !entries_.contains(room_id)) entries_.clear();
  entries_.insert_or_assign(room_id, Entry{std::move(key), counts});
}

std::size_t UnreadCountsCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tovren::matrix
