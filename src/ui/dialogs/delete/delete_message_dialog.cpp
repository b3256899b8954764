#include "ui/dialogs/delete/delete_message_dialog.h"

#include "ui/app/root_state.h"
#include "ui/app/room_rules.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/app/status_notice.h"

namespace tovren::ui {

namespace {
std::string localpart(const std::string& user_id) {
  const std::string id = user_id.starts_with('@') ? user_id.substr(1) : user_id;
  return id.substr(0, id.find(':'));
}
}  // namespace

DeleteMessageSnapshot build_delete_message_snapshot(const RootState& root) {
  DeleteMessageSnapshot s;
  const auto& editor = root.message_editor.editor;
  if (!editor || !editor->delete_mode) return s;
  s.open = true;
  const RoomSummary* room = root.room_by_id(editor->room_id);
  s.context = (room ? room_display_name(root, *room) : editor->room_id) + " · " + localpart(editor->message.sender);
  s.body = editor->message.body;
  s.error = plain_error_text(editor->error.value_or(""));
  s.busy = editor->saving;
  s.closing = is_layer_closing(root, "message-editor-overlay");
  s.preview = render_attachment_preview(root, editor->message);
  return s;
}

}  // namespace tovren::ui
