/*
 * Passes a room's notification level on to the Matrix layer and returns the status with the
 * session handle; with no session it answers with a failure and asks nothing.
 */
#include "ui/session_port/notification_mode.h"

#include <utility>

#include "matrix/rooms/room_notification_mode.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<Status>> set_room_notification_mode(SessionHandle session, std::string room_id,
                                                        std::optional<NotificationLevel> level) {
  if (!session) co_return Outcome<Status>{{}, 0, fail("no session")};
  Status result = co_await matrix::set_room_notification_mode(session, std::move(room_id), level);
  co_return Outcome<Status>{std::move(session), 0, std::move(result)};
}

}  // namespace tovren::ui::port
