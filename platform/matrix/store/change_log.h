// Which rooms a store changed, for readers that keep what they built from it: every committed
// write that touches a room records the room under a new sequence number, and a write that
// concerns the whole account (global account data) records a change of everything. A reader asks
// for the changes since the sequence number it last saw before it reads the store again.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <mutex>
#include <string>
#include <string_view>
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

// A chunk of a room joined beneath a newer one: its events' places moved by `shift` into `to_chunk`.
struct ChunkMove {
  std::int64_t from_chunk = 0;
  std::int64_t to_chunk = 0;
  std::int64_t shift = 0;
  bool operator==(const ChunkMove&) const = default;
};

// The events one write transaction stored or changed, and the chunks it moved, by room.
struct PendingEdits {
  struct Room {
    std::vector<std::string> event_ids;
    std::vector<ChunkMove> moves;  // in the order they were made
  };
  std::unordered_map<std::string, Room> rooms;
  void touch(const std::string& room_id, std::string_view event_id) { rooms[room_id].event_ids.emplace_back(event_id); }
  void move(const std::string& room_id, const ChunkMove& m) { rooms[room_id].moves.push_back(m); }
};

// What the event cache's committed writes did to each room's events, event by event, for a reader
// that keeps what it made of a room's events and takes in only what was written since. It holds
// a bounded stretch of the latest writes: a reader that fell further behind reads the room whole.
// Not locked: the store calls it under its own lock.
class EventEditLog {
 public:
  struct Since {
    bool complete = false;               // false: not every write since `seen` is known any more
    std::vector<std::string> event_ids;  // once each, in no particular order
    std::vector<ChunkMove> moves;        // in the order they were made
  };
  void record(PendingEdits& edits);
  [[nodiscard]] std::uint64_t now() const { return sequence_; }
  [[nodiscard]] Since since(const std::string& room_id, std::uint64_t seen) const;

 private:
  struct Room {
    std::uint64_t horizon = 0;  // a reader that saw less than this misses edits dropped since
    std::deque<std::pair<std::uint64_t, std::string>> event_ids;
    std::deque<std::pair<std::uint64_t, ChunkMove>> moves;
  };
  std::uint64_t sequence_ = 0;
  std::uint64_t horizon_ = 0;  // every room's: the whole log was dropped at this number
  std::size_t held_ids_ = 0;
  std::unordered_map<std::string, Room> rooms_;
};

}  // namespace mx::store
