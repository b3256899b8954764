// The account's data: the whole account's and each room's, stored and recorded for the handlers.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "mx/store/stores.h"
#include "mx/sync/applier.h"
#include "mx/sync/response_processors/room_work.h"

namespace mx::sync::processors {

// The room's account data (moved into `changes`).
Status write_room_account_data(store::StateWriter& w, const RoomWork& room, SyncChanges& changes);
// The whole account's (moved into `changes`).
Status write_account_data(store::StateWriter& w, std::vector<nlohmann::json>& account_data, SyncChanges& changes);

}  // namespace mx::sync::processors
