// The local unread counts of each room as last counted, with what they were counted from. A room
// whose newest event, own read receipts, counted state (own membership, members, power levels,
// creation) and the account's push rules are all as they were keeps its counts: a read of the
// whole list then reads none of its events again and evaluates no push rule for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mx/events/unread_counts.h"

namespace tovren::matrix {

// At most this many rooms' counts are kept; past it the cache starts again empty.
inline constexpr std::size_t unread_counts_cache_limit = 50000;

struct UnreadCountsKey {
  std::string latest_event_id;
  std::vector<std::string> receipt_event_ids;  // the user's read receipts, sorted
  std::optional<std::int64_t> receipt_ms;
  bool receipt_held = false;        // the receipt's event is in the newest chunk of the cache
  std::uint64_t counted_state = 0;  // fingerprint of the sealed state rows the counts depend on
  std::uint64_t push_rules = 0;     // fingerprint of the push rules
  bool operator==(const UnreadCountsKey&) const = default;
};

class UnreadCountsCache {
 public:
  std::optional<mx::LocalUnreadCounts> find(const std::string& room_id, const UnreadCountsKey& key) const;
  void remember(const std::string& room_id, UnreadCountsKey key, mx::LocalUnreadCounts counts);
  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    UnreadCountsKey key;
    mx::LocalUnreadCounts counts;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tovren::matrix
