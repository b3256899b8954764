// Lookups over the root's room list that handlers use once a Matrix operation has finished. Ids
// compare byte for byte; both walk the list from its start and take the first match.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui {

// The first room of that id, whatever its membership.
const RoomSummary* find_room_by_id(const std::vector<RoomSummary>& rooms, const std::string& room_id);
// The position of the first room of that id the user has joined (an invitation is passed over).
std::optional<std::size_t> find_joined_room_position(const std::vector<RoomSummary>& rooms, const std::string& room_id);

}  // namespace tovren::ui
