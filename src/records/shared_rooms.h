// The room list as the store read hands it on: each summary shared, so that a refresh passes the
// rooms that did not change as the same objects instead of copies, and a receiver can tell them
// apart from changed ones by address.
#pragma once

#include <memory>
#include <vector>

#include "records/records.h"

namespace tovren {

using SharedRoomList = std::vector<std::shared_ptr<const RoomSummary>>;

inline SharedRoomList share_rooms(std::vector<RoomSummary> rooms) {
  SharedRoomList out;
  out.reserve(rooms.size());
  for (RoomSummary& room : rooms) out.push_back(std::make_shared<const RoomSummary>(std::move(room)));
  return out;
}

inline std::vector<RoomSummary> copy_rooms(const SharedRoomList& rooms) {
  std::vector<RoomSummary> out;
  out.reserve(rooms.size());
  for (const auto& room : rooms) out.push_back(*room);
  return out;
}

// The same summary: one object, or two equal ones.
inline bool same_summary(const std::shared_ptr<const RoomSummary>& a, const RoomSummary& b) { return a.get() == &b || *a == b; }

}  // namespace tovren
