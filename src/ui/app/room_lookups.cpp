#include "ui/app/room_lookups.h"

namespace tovren::ui {

const RoomSummary* find_room_by_id(const std::vector<RoomSummary>& rooms, const std::string& room_id) {
  for (const RoomSummary& room : rooms)
    if (room.id == room_id) return &room;
  return nullptr;
}

std::optional<std::size_t> find_joined_room_position(const std::vector<RoomSummary>& rooms, const std::string& room_id) {
  for (std::size_t i = 0; i < rooms.size(); ++i)
    if (rooms[i].id == room_id && rooms[i].membership == "join") return i;
  return std::nullopt;
}

}  // namespace tovren::ui
