/*
 * Stands between the confirmation's QML and the root state: set_snapshot brings in the values to
 * draw, and the actions go out through run(), each as a function on RootUpdate. The view decides
 * nothing about the message itself; the message editor and the attachment preview handlers do that
 * work.
 */
#include "ui/dialogs/delete/delete_message_view.h"

#include "ui/app/root_update.h"
#include "ui/attachments/attachment_preview_handlers.h"
#include "ui/attachments/attachment_preview_items.h"
#include "ui/draft_ui/message_editing.h"
#include "ui/layers/layer_dismissal.h"

namespace tovren::ui {

bool DeleteMessageView::set_snapshot(DeleteMessageSnapshot next, RenderCause cause) {
  // The callback is empty because the view keeps no model or other derived value beside snapshot_
  // that would have to follow it.
  return apply_snapshot(snapshot_, std::move(next), cause, [](const DeleteMessageSnapshot&) {});
}

AttachmentPreviewItem DeleteMessageView::delete_message_preview() const { return attachment_preview_item(snapshot_.preview); }

void DeleteMessageView::confirmMessageDelete() {
  run([](RootUpdate& u) { draft_ui::submit_message_editor(u, {}); });
}
void DeleteMessageView::cancelMessageDelete() {
  run([](RootUpdate& u) {
    // The dialog leaves with its layer's exit; never while the deletion is on its way.
    const auto& editor = u.state.message_editor.editor;
    if (!editor || editor->saving) return;
    dismiss_popup_layer(u, "message-editor-overlay");
    // Focus returns to the composer the message belongs to: a message with a thread root gives the
    // thread's input, any other the room's.
    u.focus(editor->message.thread.root ? "thread-composer-input" : "composer-input");
  });
}
void DeleteMessageView::openPreviewPicture(const QString& eventId) {
  // The id is converted and captured by value, so the function does not hold on to the caller's
  // QString.
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::open_picture(u, id); });
}
void DeleteMessageView::retryPreview(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::retry_picture(u, id); });
}
void DeleteMessageView::playPreviewVideo(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::play_video(u, id); });
}
void DeleteMessageView::savePreviewVideo(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::save_video(u, id); });
}
void DeleteMessageView::downloadAttachment(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::save_attachment(u, id); });
}

}  // namespace tovren::ui
