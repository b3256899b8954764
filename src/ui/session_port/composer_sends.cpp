/*
 * Hands one outbox entry's text or file to the Matrix layer's send tasks once a session is known
 * to exist. The caller's transaction id goes through unchanged, and the event id or error of the
 * Matrix layer comes back as it is.
 */
#include "ui/session_port/composer_sends.h"

#include <utility>

#include "matrix/send/sends.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

QCoro::Task<Result<std::string>> send_entry_text(SessionHandle session, std::string room_id, std::string body,
                                                 std::optional<std::string> reply_to, std::string transaction_id) {
  if (!session) co_return std::unexpected(Error("no session"));
  // An engaged `reply_to` decides for a reply, even when the string in it is empty.
  if (reply_to) co_return co_await matrix::send_reply(session, std::move(room_id), *reply_to, std::move(body), std::move(transaction_id));
  co_return co_await matrix::send_text(session, std::move(room_id), std::move(body), std::move(transaction_id));
}

QCoro::Task<Result<std::string>> send_entry_attachment(SessionHandle session, AttachmentSend attachment) {
  if (!session) co_return std::unexpected(Error("no session"));
  matrix::AttachmentUpload upload{std::move(attachment)};
  co_return co_await matrix::send_attachment(session, std::move(upload));
}

}  // namespace tovren::ui::port
