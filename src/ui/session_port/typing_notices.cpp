#include "ui/session_port/typing_notices.h"

#include <utility>

#include "matrix/timeline/member_tasks.h"

namespace tovren::ui::port {

QCoro::Task<> send_typing_notices(SessionHandle session, std::string room_id, std::optional<std::string> previous_room,
                                  bool typing, std::chrono::milliseconds timeout) {
  if (!session) co_return;
  const int timeout_ms = static_cast<int>(timeout.count());
  if (previous_room && *previous_room != room_id) (void)co_await matrix::set_typing(session, *previous_room, false, timeout_ms);
  (void)co_await matrix::set_typing(session, std::move(room_id), typing, timeout_ms);
}

}  // namespace tovren::ui::port
