// The session side of the composer's sends: the text (a reply when it answers an event) and the
// files of an outbox entry, each under its own transaction id so a retried send repeats its request.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "records/attachment_send.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// Sends the body with this transaction id; with `reply_to`, as a reply to that event. The event id.
QCoro::Task<Result<std::string>> send_entry_text(SessionHandle session, std::string room_id, std::string body,
                                                 std::optional<std::string> reply_to, std::string transaction_id);

// Sends one file of an outbox entry. The event id.
QCoro::Task<Result<std::string>> send_entry_attachment(SessionHandle session, AttachmentSend attachment);

}  // namespace tovren::ui::port
