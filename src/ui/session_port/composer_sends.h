// The session side of the composer: a message sent into the selected room, as a reply when it has
// a reply target.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "error.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// A finished send, with what was sent so a failure can give the text back.
struct SentMessage {
  std::string room_id;
  std::string body;
  std::optional<std::string> reply_to;
  Result<std::string> event_id;
  // Pending rows: the send's transaction id, which names its row.
  std::string transaction_id;
};

// Sends the body with this transaction id; with `reply_to`, as a reply to that event.
QCoro::Task<Outcome<SentMessage>> send_message(SessionHandle session, std::string room_id, std::string body,
                                               std::optional<std::string> reply_to, std::string transaction_id);

}  // namespace tovren::ui::port
