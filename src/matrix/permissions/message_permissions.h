// What the signed-in user may do to the messages of a room, decided from the room's power levels:
// edit (send "m.room.message"), delete own messages (send "m.room.redaction"), delete other members'
// messages (that and the room's "redact" level) and change the pinned messages (send the
// "m.room.pinned_events" state event). A creator whom the room version privileges passes every test.
#pragma once

#include <optional>
#include <string>

#include "mx/events/power_levels.h"
#include "records/records.h"

namespace tovren::matrix {

// All four flags are false when the room has no power levels.
MessagePermissions message_permissions_for(const std::optional<mx::PowerLevels>& levels, const std::string& user_id);

}  // namespace tovren::matrix
