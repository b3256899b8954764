// A joined room's ephemeral events: who is typing, and the read receipts, which are also stored.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mx/store/stores.h"
#include "mx/sync/applier.h"

namespace mx::sync::processors {

// Records the room's typing list and receipts in `changes` (the receipts moved out of `ephemeral`).
void collect_ephemeral(const std::string& room_id, std::vector<nlohmann::json>& ephemeral, SyncChanges& changes);

// Stores the receipts `changes` recorded, one a user, kind and event.
Status write_receipts(store::StateWriter& w, const SyncChanges& changes);

}  // namespace mx::sync::processors
