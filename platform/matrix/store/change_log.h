// Which rooms a store changed, for readers that keep what they built from it: every committed
// write that touches a room records the room under a new sequence number, and a write that
// concerns the whole account (global account data) records a change of everything. A reader asks
// for the changes since the sequence number it last saw before it reads the store again.
#pragma once

#include <cstdint>
#include <set>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mx::store {

struct ChangesSince {
  std::uint64_t now = 0;           // pass this as `seen` next time
  bool everything = false;         // a change of everything since `seen`
  std::vector<std::string> rooms;  // rooms changed since `seen` (unordered)
};

// The rooms one write transaction touched, recorded once it is over.
struct PendingChanges {
  std::unordered_set<std::string> rooms;
  bool everything = false;
};

class ChangeLog {
 public:
  void record(const PendingChanges& changes);
  // `seen` 0 (nothing seen yet) answers a change of everything. Costs the rooms changed since
  // `seen`, not the rooms ever logged: a reader of a few changes among thousands of rooms asks often.
  [[nodiscard]] ChangesSince since(std::uint64_t seen) const;

 private:
  void mark(const std::string& room_id, std::uint64_t at);  // under the lock

  mutable std::mutex mutex_;
  std::uint64_t sequence_ = 1;
  std::uint64_t everything_at_ = 1;
  // Each room at its last change, and the same by sequence number (one room may share a number
  // with the others of its write, never two numbers). A room's entry is found by both halves, so
  // moving one room of a write of thousands costs no walk over the others.
  std::unordered_map<std::string, std::uint64_t> rooms_;
  std::set<std::pair<std::uint64_t, const std::string*>> by_sequence_;
};

}  // namespace mx::store
