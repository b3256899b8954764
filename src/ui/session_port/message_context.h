// The history around a message the user opens from a list (a mention, a search hit): the message
// with its neighbours, and the pages before and after that stretch from the homeserver.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "ui/session_port/session_port.h"
#include "ui/session_port/timeline_pages.h"

namespace tovren::ui::port {

// One direction's paging position of a context: an empty token means "from the stretch's end
// message" (nothing paged yet), none means no further history.
using ContextToken = std::optional<std::string>;

struct ContextPage {
  RoomPage page;  // its older_token is not used: see older
  ContextToken older;
  ContextToken newer;
  bool operator==(const ContextPage&) const = default;
};

struct ContextHistoryPage {
  RoomPage page;
  ContextToken next;  // none: nothing further in that direction
  bool operator==(const ContextHistoryPage&) const = default;
};

QCoro::Task<Outcome<Result<ContextPage>>> open_message_context(SessionHandle session, std::string room_id, std::string event_id);
// `anchor`: the stretch's oldest (older) or newest (newer) message, read when `token` is empty.
QCoro::Task<Outcome<Result<ContextHistoryPage>>> page_server_history(SessionHandle session, std::string room_id,
                                                                      std::string anchor, std::string token, bool newer);

}  // namespace tovren::ui::port
