#include "ui/session_port/typing_notices.h"

#include <utility>

#include "matrix/timeline/member_tasks.h"

namespace tovren::ui::port {

QCoro::Task<> send_typing_notices(SessionHandle session, std::string room_id, std::optional<std::string> previous_room,
                                  bool typing, std::chrono::milliseconds timeout) {
  if (!session) co_return;
  const int timeout_ms = static_cast<int>(timeout.count());
  // Typing notices are fleeting: one that does not arrive is replaced by the next keystroke's, and
  // the homeserver ends each at its time-out.
  if (previous_room && *previous_room != room_id) (void)co_await matrix::set_typing(session, *previous_room, false, timeout_ms);
  (void)co_await matrix::set_typing(session, std::move(room_id), typing, timeout_ms);
}

}  // namespace tovren::ui::port
