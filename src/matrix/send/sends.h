// Sending text messages, replies and attachments. Each body builds the event content (Markdown
// formatted body only for Markdown, "m.mentions" always, the link-preview bundle for a body with a
// web link) and sends it with the outbox entry's transaction id, so a retried entry repeats its
// transaction. Each task bounds its body by 120 seconds; an attachment's upload is bounded instead
// by a lack of upload progress, and the event send after it keeps the 120 seconds.
#pragma once

#include <QByteArray>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "records/attachment_send.h"
#include "matrix/send/mentions.h"
#include "matrix/send/upload.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

inline constexpr const char* send_timed_out_text = "Sending timed out. Retry the saved send when connected.";
inline constexpr std::chrono::seconds send_limit{120};

// The content of a text body: Markdown rule, mentions of the body; no relation, no previews.
nlohmann::json text_message_content(const std::string& body);

QCoro::Task<Result<std::string>> send_text_message(std::string room_id, std::string body, ClientPtr client,
                                                   std::string transaction_id);
QCoro::Task<Result<std::string>> send_reply_message(std::string room_id, std::string replied_event_id, std::string body,
                                                    ClientPtr client, std::string transaction_id);

struct AttachmentUpload : AttachmentSend {
  UploadProgress progress;  // optional: bytes sent and total, on the session runtime's thread
};

// The event id of the media message. The upload gives up after `upload_stall_limit` without progress.
QCoro::Task<Result<std::string>> send_attachment_message(AttachmentUpload upload, ClientPtr client);

QCoro::Task<Result<std::string>> send_text_task(std::string room_id, std::string body, ClientPtr client, std::string transaction_id);
QCoro::Task<Result<std::string>> send_reply_task(std::string room_id, std::string replied_event_id, std::string body,
                                                 ClientPtr client, std::string transaction_id);
QCoro::Task<Result<std::string>> send_attachment_task(AttachmentUpload upload, ClientPtr client);

QCoro::Task<Result<std::string>> send_text(SessionPtr session, std::string room_id, std::string body, std::string transaction_id);
QCoro::Task<Result<std::string>> send_reply(SessionPtr session, std::string room_id, std::string replied_event_id,
                                            std::string body, std::string transaction_id);
QCoro::Task<Result<std::string>> send_attachment(SessionPtr session, AttachmentUpload upload);

// The limits, shortened by tests to exercise the time-out paths.
struct SendLimits {
  std::chrono::milliseconds event_send{send_limit};
  std::chrono::milliseconds upload_stall{upload_stall_limit};
};
SendLimits& send_limits();

}  // namespace tovren::matrix
