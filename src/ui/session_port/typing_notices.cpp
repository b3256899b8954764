#include "ui/session_port/typing_notices.h"

#include <utility>

#include "matrix/timeline/member_tasks.h"

namespace tovren::ui::port {

QCoro::Task<> send_typing_notices(SessionHandle session, std::string room_id, std::optional<std::string> previous_room,
                                  bool typing) {
  if (!session) co_return;
  if (previous_room && *previous_room != room_id) (void)co_await matrix::set_typing(session, *previous_room, false);
  (void)co_await matrix::set_typing(session, std::move(room_id), typing);
}

}  // namespace tovren::ui::port
