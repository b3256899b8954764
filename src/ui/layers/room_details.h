// The conversation details dialog ("About this conversation"): the full name and topic of one room
// in a modal card.
#pragma once

#include <string>

namespace tovren::ui {

struct RootState;
class RootUpdate;

struct RoomDetailsSnapshot {
  bool open = false;  // a room is set and still in the room list
  std::string name;
  std::string topic;  // "No description set." for a missing or blank topic

  bool operator==(const RoomDetailsSnapshot&) const = default;
};

RoomDetailsSnapshot build_room_details_snapshot(const RootState& root);

// Shows the details of a room; a details dialog that was closing stays open.
void open_room_details(RootUpdate& u, const std::string& room_id);

}  // namespace tovren::ui
