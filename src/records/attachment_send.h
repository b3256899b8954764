// One file of an outbox entry as it is sent: uploaded (encrypted in an encrypted room) and sent as a
// media message under its own transaction id, so a retried send repeats its request.
#pragma once

#include <QByteArray>

#include <optional>
#include <string>

namespace tovren {

struct AttachmentSend {
  std::string room_id;
  std::string file_name;
  std::string mime_type;
  QByteArray data;
  std::string transaction_id;
  std::optional<std::string> caption;
  std::optional<std::string> reply_to;
  std::optional<std::string> thread_root;
};

}  // namespace tovren
