// The one message editor of the window: a correction of the user's own message, drawn in its row,
// or the confirmation of a deletion, drawn as the "message-editor-overlay" dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/records.h"

namespace tovren::ui {

struct MessageEditor {
  ChatMessage message;  // as it was when the editor opened
  std::string room_id;
  // The change's transaction id: kept while the submitted text stays the same, so a retry of an
  // unchanged text cannot send the change twice.
  std::string transaction_id;
  std::optional<std::string> error;
  std::optional<std::string> submitted_text;
  bool delete_mode = false;
  bool saving = false;

  bool operator==(const MessageEditor&) const = default;
};

struct MessageEditorState {
  std::optional<MessageEditor> editor;
  // Raised at every opening; a change task's outcome counts only for the editor it started from.
  std::uint64_t generation = 0;
};

}  // namespace tovren::ui
