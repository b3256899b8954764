// Each room's timeline: its events written to the event cache, the state events among them and the
// local echoes they replace written to the state store, and the events handed to the handlers.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "mx/store/stores.h"
#include "mx/sync/applier.h"
#include "mx/sync/response_processors/room_work.h"

namespace mx::sync::processors {

// The rooms' timelines not written while the answer was read, and the batch they came with.
Status write_timelines(store::EventCacheWriter& w, const std::vector<RoomWork>& rooms, const std::string& next_batch);

// The state events of the room's timeline, and the echoes its events replace: by transaction id, or
// by the event id the homeserver gave a sent echo (`sent`).
Status write_timeline_state(store::StateWriter& w, const RoomWork& room, const std::unordered_set<std::string>& sent,
                            SyncChanges& changes);

// Moves the rooms' timeline events into `changes`, in the answer's order.
void hand_over_timelines(std::vector<RoomWork>& rooms, SyncChanges& changes);

}  // namespace mx::sync::processors
