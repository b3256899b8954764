// How many members a room's summary lists.
#pragma once

#include <cstddef>

namespace tovren {

// The most members a room's summary lists (joined first, then invited, the user always among
// them): every summary is copied into the window's state and the room-list cache, so a room of
// tens of thousands would hold megabytes there. The member panel reads a list at the bound whole
// from the store; the other readers look a member up by id and fall back to the id.
inline constexpr std::size_t max_summary_members = 500;

}  // namespace tovren
