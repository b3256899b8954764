// A room list held in runs of neighbouring rooms, each run shared with the lists copied from it
// until one of its rooms is replaced. Copying or dropping a summary's handle touches that room's
// count, so at 10,000 rooms every whole copy of a list costs a good part of a millisecond; a copy
// of this list costs one handle per run, and replacing a room copies its run alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "records/shared_rooms.h"

namespace tovren::matrix {

class RoomRuns {
 public:
  static constexpr std::size_t run_size = 128;
  using Run = std::vector<std::shared_ptr<const RoomSummary>>;

  RoomRuns() = default;
  explicit RoomRuns(const SharedRoomList& rooms) : size_(rooms.size()) {
    runs_.reserve((rooms.size() + run_size - 1) / run_size);
    for (std::size_t from = 0; from < rooms.size(); from += run_size) {
      const std::size_t to = std::min(rooms.size(), from + run_size);
      runs_.push_back(std::make_shared<Run>(rooms.begin() + static_cast<std::ptrdiff_t>(from),
                                            rooms.begin() + static_cast<std::ptrdiff_t>(to)));
    }
  }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const std::shared_ptr<const RoomSummary>& operator[](std::size_t i) const { return (*runs_[i / run_size])[i % run_size]; }
  // Whether run `k` of both lists is the same shared run (its rooms then are the same objects).
  [[nodiscard]] bool same_run(const RoomRuns& other, std::size_t k) const {
    return k < runs_.size() && k < other.runs_.size() && runs_[k] == other.runs_[k];
  }
  [[nodiscard]] std::size_t run_count() const { return runs_.size(); }

  void set(std::size_t i, std::shared_ptr<const RoomSummary> room) {
    const std::size_t k = i / run_size;
    // A run this list alone holds changes in place; a shared one is copied first.
    if (runs_[k].use_count() != 1) runs_[k] = std::make_shared<Run>(*runs_[k]);
    (*runs_[k])[i % run_size] = std::move(room);
  }

  // The rooms as one flat list whose handles all share the count of `list` (the same objects, each
  // told apart by address as before): making it and dropping it touch that one count rather than
  // one per room. The list keeps every room of it alive while any handle lives.
  [[nodiscard]] static SharedRoomList flat_sharing(const std::shared_ptr<const RoomRuns>& list) {
    SharedRoomList out;
    out.reserve(list->size_);
    for (const auto& run : list->runs_)
      for (const auto& room : *run) out.emplace_back(list, room.get());
    return out;
  }

  [[nodiscard]] SharedRoomList flat() const {
    SharedRoomList out;
    out.reserve(size_);
    for (const auto& run : runs_) out.insert(out.end(), run->begin(), run->end());
    return out;
  }

 private:
  std::vector<std::shared_ptr<Run>> runs_;  // a copy of the list shares them all
  std::size_t size_ = 0;
};

}  // namespace tovren::matrix
