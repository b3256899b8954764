// The start-up load of a session, run when it becomes active and again each time its sync turns
// healthy: the room list the account's cache file kept (so the workspace has its rooms at once),
// then the list read from the stores, then the first page of the room that ends up selected. Each
// stage arrives in one update and is dropped when a newer load has started since.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/app/root_update.h"
#include "ui/session_port/loops.h"
#include "ui/session_port/room_caches.h"

namespace tovren::ui {

// Raises the load's generation, clears the room-list flags and starts the cached stage (applied in
// the same update when the early read of the account is done).
void start_loading_cached_rooms(RootUpdate& update);

// The cached read: the saved navigation waits for the first list, cached hierarchies fill spaces not
// known yet, and the cached list is installed (with the saved place, else a first Text or Direct
// room, selected) only while the root has no rooms; then the store's list is read.
void apply_cached_rooms(RootUpdate& update, CachedRoomListRead read, std::uint64_t generation);
// The store's list, or its failure; a selected room with an empty timeline gets its first page.
void apply_room_list(RootUpdate& update, Result<std::vector<RoomSummary>> rooms, std::uint64_t generation);
// The selected room's first page, or its failure.
void apply_first_messages(RootUpdate& update, const std::string& room_id, Result<MessagePage> page,
                          std::uint64_t generation);

}  // namespace tovren::ui
