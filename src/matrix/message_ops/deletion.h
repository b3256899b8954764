// Deleting a message: redacting its event, after checking at call time that the user may delete
// it (their own message with the right to send redactions; another member's also needs the room's
// redaction level).
#pragma once

#include <chrono>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/message_ops/edits.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

QCoro::Task<Status> delete_message_request(mx::Client& client, std::string room_id, std::string event_id, std::string transaction_id);
QCoro::Task<Status> delete_message_task(mx::Client& client, std::string room_id, std::string event_id, std::string transaction_id,
                                        std::chrono::milliseconds timeout = message_operation_timeout);
// The UI-side entry ("Matrix deletion task failed").
QCoro::Task<Status> delete_message(SessionPtr session, std::string room_id, std::string event_id, std::string transaction_id);

}  // namespace tovren::matrix
