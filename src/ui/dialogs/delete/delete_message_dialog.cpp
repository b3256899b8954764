/*
 * Turns the message editor's state into the plain values the delete confirmation draws, and
 * changes nothing in the root state. Unless an editor exists and is in delete mode, the result is
 * the default snapshot, whose `open` is false.
 */
#include "ui/dialogs/delete/delete_message_dialog.h"

#include "ui/app/root_state.h"
#include "ui/app/room_rules.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/app/status_notice.h"
#include "ui/labels/short_labels.h"

namespace tovren::ui {

namespace {
// The local part of "@local:server"; any other id as it is.
std::string localpart(const std::string& user_id) {
  const auto colon = user_id.find(':');
  // "@ann:example.org" has its colon at 4, so substr(1, 3) gives "ann"; "ann:example.org" has no
  // "@" and comes back whole.
  if (!user_id.starts_with('@') || colon == std::string::npos) return user_id;
  return user_id.substr(1, colon - 1);
}
}  // namespace

DeleteMessageSnapshot build_delete_message_snapshot(const RootState& root) {
  DeleteMessageSnapshot s;
  const auto& editor = root.message_editor.editor;
  if (!editor || !editor->delete_mode) return s;
  s.open = true;
  const RoomSummary* room = root.room_by_id(editor->room_id);
  // A room missing from the list is named by its id, so the line is not left without a room.
  s.context = (room ? room_display_name(root, *room) : editor->room_id) + " · " + localpart(editor->message.sender);
  s.body = first_characters(editor->message.body, 400);
  s.error = plain_error_text(editor->error.value_or(""));
  s.busy = editor->saving;
  s.closing = is_layer_closing(root, "message-editor-overlay");
  s.preview = render_attachment_preview(root, editor->message);
  return s;
}

}  // namespace tovren::ui
