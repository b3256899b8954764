// The page of a room's newest stretch (its newest chunk of cached events), read as the events the
// store wrote since the room's last read: what that read converted is kept (the rows and
// reactions, by place), so a sync, a page of history filling a gap or a gap closing costs the
// events it wrote, not the room's whole stretch. The whole stretch is read for a room read first,
// and when the store no longer knows every write since (see mx::store::EventEditLog).
#pragma once

#include <string>
#include <unordered_set>

#include "base/error.h"
#include "matrix/timeline/conversion.h"
#include "mx/store/event_cache_store.h"

namespace tovren::matrix {

// What chat_message_from_event makes of the stretch's events (newest first); blocking store
// reads: run it on the client's thread, one read of a room at a time (the room's timeline lock).
Result<TimelinePage> read_newest_stretch(mx::store::EventCacheStore& cache, const std::string& room_id, ConversionSources& sources,
                                         bool reached_start);

// Forgets every room's kept stretch.
void forget_newest_stretches();
// Forgets the kept stretches of these rooms (rooms the account left).
void forget_newest_stretches_of(const std::unordered_set<std::string>& room_ids);

}  // namespace tovren::matrix
