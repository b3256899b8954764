// The conversations the user left stay in memory within a bound in bytes and one in rooms: past
// either, the one left longest ago goes (opened again, its first page is read from the session as for a room never
// opened). The open conversation's entry and the one just kept never go.
#pragma once

#include <cstddef>
#include <string>

#include "records/records.h"
#include "ui/app/state/timeline_state.h"

namespace tovren::ui::timeline {

// About 30 rooms of a megabyte each of long and formatted messages, or hundreds of ordinary ones.
inline constexpr std::size_t max_timeline_cache_bytes = std::size_t{32} << 20;
// The rooms kept at most: of ordinary messages hundreds of rooms fit the bytes, and the cache would
// grow with every room visited long after the rooms a user goes back to are all kept.
inline constexpr std::size_t max_timeline_cache_rooms = 32;

// The bytes a message holds: its texts, lists and the record itself.
std::size_t message_bytes(const ChatMessage& message);
// The bytes of a kept conversation: its messages and unattached reactions.
std::size_t cache_entry_bytes(const TimelineCacheEntry& entry);

// Marks the entry of `room_id` (when kept) as the most recently used.
void touch_cached_timeline(TimelineState& t, const std::string& room_id);
// Lets the least recently used entries go, except that of `kept_room`, until the kept bytes and
// rooms fit their bounds.
void bound_timeline_cache(TimelineState& t, const std::string& kept_room);
// The bytes the kept conversations count.
std::size_t timeline_cache_bytes(const TimelineState& t);

}  // namespace tovren::ui::timeline
