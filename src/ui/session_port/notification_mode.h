// The session side of a room's notification level: stored in the account's push rules on the
// homeserver, so every client of the account shares it.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// Sets the room's level, or lets it follow the account's default when none ("Matrix notification
// settings task failed" when it does not complete).
QCoro::Task<Outcome<Status>> set_room_notification_mode(SessionHandle session, std::string room_id,
                                                        std::optional<NotificationLevel> level);

}  // namespace tovren::ui::port
