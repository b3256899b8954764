// The window frame's view: the main view, the topmost layer and the status line.
#pragma once

#include <QStringList>

#include "ui/layers/layers_snapshot.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"

// The typed property names the open video's player.
Q_MOC_INCLUDE("ui/video_player/video_player.h")

namespace tovren::ui {

class LayerStack : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(LayerStackView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(tovren::ui::sign_in::Screens::Kind screen READ screen NOTIFY rendered)
  Q_PROPERTY(tovren::ui::MainViews::View mainView READ main_view NOTIFY rendered)
  Q_PROPERTY(QString topmostLayer READ topmost_layer NOTIFY rendered)
  Q_PROPERTY(QString statusText READ status_text NOTIFY rendered)
  Q_PROPERTY(int loadingPhase READ loading_phase NOTIFY rendered)
  Q_PROPERTY(QStringList closingLayers READ closing_layers NOTIFY rendered)
  Q_PROPERTY(bool roomDetailsOpen READ room_details_open NOTIFY rendered)
  Q_PROPERTY(QString roomDetailsName READ room_details_name NOTIFY rendered)
  Q_PROPERTY(QString roomDetailsTopic READ room_details_topic NOTIFY rendered)
  Q_PROPERTY(QString roomDetailsTitle READ room_details_title CONSTANT)
  Q_PROPERTY(QString roomDetailsCaption READ room_details_caption CONSTANT)
  Q_PROPERTY(QString roomDetailsCloseLabel READ room_details_close_label CONSTANT)
  // Message actions: the delete confirmation.
  Q_PROPERTY(bool deleteMessageOpen READ delete_message_open NOTIFY rendered)
  Q_PROPERTY(QString deleteMessageContext READ delete_message_context NOTIFY rendered)
  Q_PROPERTY(QString deleteMessageBody READ delete_message_body NOTIFY rendered)
  Q_PROPERTY(QString deleteMessageError READ delete_message_error NOTIFY rendered)
  Q_PROPERTY(bool deleteMessageBusy READ delete_message_busy NOTIFY rendered)
  Q_PROPERTY(QVariant deleteMessagePreview READ delete_message_preview NOTIFY rendered)
  // The video viewer: the open player shown enlarged.
  Q_PROPERTY(bool videoViewerOpen READ video_viewer_open NOTIFY rendered)
  Q_PROPERTY(tovren::ui::video_player::VideoPlayer* videoPlayer READ video_player NOTIFY rendered)
  Q_PROPERTY(QString videoViewerTitle READ video_viewer_title CONSTANT)

 public:
  using RegionView::RegionView;

  bool set_snapshot(LayersSnapshot next, RenderCause cause = RenderCause::UserAction);
  const LayersSnapshot& snapshot() const { return snapshot_; }

  sign_in::Screens::Kind screen() const { return snapshot_.screen; }
  MainView main_view() const { return snapshot_.main_view; }
  QString topmost_layer() const { return qstr(snapshot_.topmost_layer); }
  QString status_text() const { return qstr(snapshot_.status_text); }
  int loading_phase() const { return snapshot_.loading_phase; }
  QStringList closing_layers() const;
  bool room_details_open() const { return snapshot_.room_details.open; }
  QString room_details_name() const { return qstr(snapshot_.room_details.name); }
  QString room_details_topic() const { return qstr(snapshot_.room_details.topic); }
  QString room_details_title() const;
  QString room_details_caption() const { return QStringLiteral("About this conversation"); }
  QString room_details_close_label() const;

  // The close button of the conversation details, a click beside its card.
  Q_INVOKABLE void dismissRoomDetails();

  // Message actions: the delete confirmation's fields, its "Delete" and its "Cancel".
  bool delete_message_open() const { return snapshot_.delete_message.open; }
  QString delete_message_context() const { return qstr(snapshot_.delete_message.context); }
  QString delete_message_body() const { return qstr(snapshot_.delete_message.body); }
  QString delete_message_error() const { return qstr(snapshot_.delete_message.error); }
  bool delete_message_busy() const { return snapshot_.delete_message.busy; }
  QVariant delete_message_preview() const;
  // The confirmation's attachment preview: its picture, "Retry preview", the video's play and
  // save, and "Download attachment".
  Q_INVOKABLE void openPreviewPicture(const QString& eventId);
  Q_INVOKABLE void retryPreview(const QString& eventId);
  Q_INVOKABLE void playPreviewVideo(const QString& eventId);
  Q_INVOKABLE void savePreviewVideo(const QString& eventId);
  Q_INVOKABLE void downloadAttachment(const QString& eventId);
  // The video viewer: a click on the dimmed backdrop puts the player back into its row.
  bool video_viewer_open() const { return snapshot_.video_viewer_open; }
  video_player::VideoPlayer* video_player() const;
  QString video_viewer_title() const;
  Q_INVOKABLE void dismissVideoViewer();

  Q_INVOKABLE void confirmMessageDelete();
  Q_INVOKABLE void cancelMessageDelete();

 private:
  LayersSnapshot snapshot_;
};

}  // namespace tovren::ui
