// Each room's record and state: its membership, summary and counts, an invitation's stripped
// state, and the state events of its state section.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mx/api/sync.h"
#include "mx/store/stores.h"
#include "mx/sync/applier.h"
#include "mx/sync/response_processors/room_work.h"

namespace mx::sync::processors {

// A left room whose own member event says "ban" counts as banned.
store::Membership left_membership(const std::vector<api::StateEvent>& state, const std::vector<ReceivedEvent>& timeline,
                                  const std::string& own);

// Writes the room's record and, for an invitation or a knock, its stripped state; for any other
// room, its state section.
Status write_room_state(store::StateWriter& w, const RoomWork& room, SyncChanges& changes);

// Records a stored state event of the room in `changes`: a member event (the member lists fetched
// meanwhile must not overwrite it), and the room's encryption event.
void note_member(SyncChanges& changes, const std::string& room_id, const nlohmann::json& e);

}  // namespace mx::sync::processors
