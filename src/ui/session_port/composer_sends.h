// The session side of the composer's sends: the text (a reply when it answers an event) and the
// files of an outbox entry, each under its own transaction id so a retried send repeats its request.
#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "error.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// Sends the body with this transaction id; with `reply_to`, as a reply to that event. The event id.
QCoro::Task<Result<std::string>> send_entry_text(SessionHandle session, std::string room_id, std::string body,
                                                 std::optional<std::string> reply_to, std::string transaction_id);

// One file of an outbox entry: uploaded (encrypted in an encrypted room) and sent as a media message.
struct EntryAttachment {
  std::string room_id;
  std::string file_name;
  std::string mime_type;
  QByteArray data;
  std::string transaction_id;
  std::optional<std::string> caption;
  std::optional<std::string> reply_to;
  std::optional<std::string> thread_root;
};
QCoro::Task<Result<std::string>> send_entry_attachment(SessionHandle session, EntryAttachment attachment);

}  // namespace tovren::ui::port
