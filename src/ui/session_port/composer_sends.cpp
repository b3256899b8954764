#include "ui/session_port/composer_sends.h"

#include <utility>

#include "matrix/send/sends.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

QCoro::Task<Result<std::string>> send_entry_text(SessionHandle session, std::string room_id, std::string body,
                                                 std::optional<std::string> reply_to, std::string transaction_id) {
  if (!session) co_return std::unexpected(Error("no session"));
  if (reply_to) co_return co_await matrix::send_reply(session, std::move(room_id), *reply_to, std::move(body), std::move(transaction_id));
  co_return co_await matrix::send_text(session, std::move(room_id), std::move(body), std::move(transaction_id));
}

QCoro::Task<Result<std::string>> send_entry_attachment(SessionHandle session, EntryAttachment attachment) {
  if (!session) co_return std::unexpected(Error("no session"));
  matrix::AttachmentUpload upload;
  upload.room_id = std::move(attachment.room_id);
  upload.file_name = std::move(attachment.file_name);
  upload.mime_type = std::move(attachment.mime_type);
  upload.data = std::move(attachment.data);
  upload.transaction_id = std::move(attachment.transaction_id);
  upload.caption = std::move(attachment.caption);
  upload.reply_to = std::move(attachment.reply_to);
  upload.thread_root = std::move(attachment.thread_root);
  co_return co_await matrix::send_attachment(session, std::move(upload));
}

}  // namespace tovren::ui::port
