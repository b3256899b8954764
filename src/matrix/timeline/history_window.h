// A stretch of a room's history away from its live end, read from the homeserver: the page around
// one event (a permalink, a reply whose message is far back), then pages towards older or newer
// events from the stretch's ends. The event cache is not touched, so the live timeline stays whole.
#pragma once

#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/conversion.h"

namespace tovren::matrix {

// Events on each side of the jumped-to one, and the size of a page from an end.
inline constexpr int history_window_context = 25;
inline constexpr int history_window_page = 50;

// The page's `older_history` is the token before its oldest message (none: the room's start) and
// `newer_history`'s second the token after its newest (none: the live end is reached).
QCoro::Task<Result<TimelinePage>> load_event_window(SessionPtr session, std::string room_id, std::string event_id);
QCoro::Task<Result<TimelinePage>> load_window_page(SessionPtr session, std::string room_id, std::string token, bool newer);

}  // namespace tovren::matrix
