// "Delete message?": the confirmation the message editor shows in delete mode, as the
// "message-editor-overlay" layer.
#pragma once

#include <optional>
#include <string>

#include "ui/attachments/attachment_preview.h"

namespace tovren::ui {

struct RootState;

struct DeleteMessageSnapshot {
  bool open = false;
  std::string context;  // the room and the sender's local part, joined by " · "
  std::string body;     // the message as it will no longer be seen
  std::string error;    // the last deletion's failure, until the next submission
  bool busy = false;    // the deletion runs
  bool closing = false;  // its layer plays the exit animation
  std::optional<AttachmentPreview> preview;  // the message's media, above the warning

  bool operator==(const DeleteMessageSnapshot&) const = default;
};

DeleteMessageSnapshot build_delete_message_snapshot(const RootState& root);

}  // namespace tovren::ui
