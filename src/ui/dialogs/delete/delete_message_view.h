// "Delete message?": the confirmation's view, its fields, its "Delete" and "Cancel", and the actions
// of the attachment preview it shows.
#pragma once

#include <QVariant>

#include "ui/attachments/attachment_preview_items.h"
#include "ui/dialogs/delete/delete_message_dialog.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

// The properties are read-only and share the one `rendered` signal, so QML reads them again
// together and what it sees comes from a single snapshot. QML changes something only by calling
// the invokable methods, whose effect comes back with a later snapshot.
class DeleteMessageView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool deleteMessageOpen READ delete_message_open NOTIFY rendered)
  Q_PROPERTY(bool closing READ closing NOTIFY rendered)
  Q_PROPERTY(QString deleteMessageContext READ delete_message_context NOTIFY rendered)
  Q_PROPERTY(QString deleteMessageBody READ delete_message_body NOTIFY rendered)
  Q_PROPERTY(QString deleteMessageError READ delete_message_error NOTIFY rendered)
  Q_PROPERTY(bool deleteMessageBusy READ delete_message_busy NOTIFY rendered)
  Q_PROPERTY(tovren::ui::AttachmentPreviewItem deleteMessagePreview READ delete_message_preview NOTIFY rendered)

 public:
  using RegionView::RegionView;

  bool set_snapshot(DeleteMessageSnapshot next, RenderCause cause = RenderCause::UserAction);
  // Refers to the view's own member: a caller that needs the old values across a set_snapshot must
  // copy them first.
  const DeleteMessageSnapshot& snapshot() const { return snapshot_; }

  bool delete_message_open() const { return snapshot_.open; }
  bool closing() const { return snapshot_.closing; }
  QString delete_message_context() const { return qstr(snapshot_.context); }
  QString delete_message_body() const { return qstr(snapshot_.body); }
  QString delete_message_error() const { return qstr(snapshot_.error); }
  bool delete_message_busy() const { return snapshot_.busy; }
  // Converted from the snapshot's optional preview at each read, so there is no second copy to
  // keep in step.
  AttachmentPreviewItem delete_message_preview() const;

  // The preview's picture, "Retry preview", the video's play and save, and "Download attachment".
  Q_INVOKABLE void openPreviewPicture(const QString& eventId);
  // The preview actions take the event id from QML and do not look it up in snapshot_.
  Q_INVOKABLE void retryPreview(const QString& eventId);
  Q_INVOKABLE void playPreviewVideo(const QString& eventId);
  Q_INVOKABLE void savePreviewVideo(const QString& eventId);
  Q_INVOKABLE void downloadAttachment(const QString& eventId);

  Q_INVOKABLE void confirmMessageDelete();
  Q_INVOKABLE void cancelMessageDelete();

 private:
  // Closed by default, so before the first set_snapshot QML reads deleteMessageOpen as false.
  DeleteMessageSnapshot snapshot_;
};

}  // namespace tovren::ui
