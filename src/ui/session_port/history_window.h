// Pages of a stretch of history away from the conversation's live end: the page around a message
// the user jumps to, and the pages before and after the stretch.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "ui/session_port/session_port.h"
#include "ui/session_port/timeline_pages.h"

namespace tovren::ui {

struct WindowPage {
  RoomPage page;                           // its older_token: none at the room's start
  std::optional<std::string> newer_token;  // none: the live end is in the page
  bool operator==(const WindowPage&) const = default;
};

QCoro::Task<Outcome<Result<WindowPage>>> load_event_window(SessionHandle session, std::string room_id, std::string event_id);
// The page before (`newer` false) or after the token's place.
QCoro::Task<Outcome<Result<WindowPage>>> load_window_page(SessionHandle session, std::string room_id, std::string token,
                                                          bool newer);

}  // namespace tovren::ui
