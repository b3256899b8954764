// The names drawn for room members (display_names.h), and the window's kept `RoomNames` of the member
// lists it draws. Every place where a name stands for a member draws it through `RoomNames::drawn`
// (`drawn_name` where no member list is at hand).
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "records/display_names.h"
#include "records/records.h"

namespace tovren::ui {

// The `RoomNames` of `members`, kept for the few member lists drawn last so that every row of a list
// does not count the names again. The kept lists (a copy of each and its names) stay within
// `max_kept_member_list_bytes`, the least recently drawn going first; the list just drawn stays.
std::shared_ptr<const RoomNames> room_names_of(std::span<const MemberSummary> members);

// Room panels of a few thousand members each, or one of tens of thousands.
inline constexpr std::size_t max_kept_member_list_bytes = std::size_t{8} << 20;
// The bytes a kept list counts: its copy of the members and the names counted from it.
std::size_t member_list_bytes(std::span<const MemberSummary> members);

}  // namespace tovren::ui
