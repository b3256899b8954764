#include "ui/layers/layers_view.h"

#include "ui/layers/layer_dismissal.h"
#include "ui/app/overlay_layers.h"
#include "ui/panels/panel_labels.h"
#include "ui/app/root_update.h"
// Message actions.
#include "ui/attachments/attachment_preview_handlers.h"
#include "ui/attachments/attachment_preview_view.h"
#include "ui/draft_ui/message_editing.h"
#include "ui/video_player/video_player.h"
#include "ui/video_player/video_viewer_handlers.h"

namespace tovren::ui {

namespace {
QString to_qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

bool LayerStack::set_snapshot(LayersSnapshot next, RenderCause cause) {
  // The player draws its expand control from whether the viewer shows it.
  if (next.video_player) next.video_player->set_expanded(next.video_viewer_open);
  return apply_snapshot(snapshot_, std::move(next), cause, [](const LayersSnapshot&) {});
}

video_player::VideoPlayer* LayerStack::video_player() const { return snapshot_.video_player.get(); }

QString LayerStack::video_viewer_title() const { return to_qstring(overlay_layer_title("video-viewer")); }

void LayerStack::dismissVideoViewer() {
  run([](RootUpdate& u) { video_player::set_video_viewer_open(u, false); });
}

QStringList LayerStack::closing_layers() const {
  QStringList ids;
  for (const std::string& id : snapshot_.closing_layers) ids << qstr(id);
  return ids;
}

QString LayerStack::room_details_title() const {
  return to_qstring(overlay_layer_title("room-details-overlay"));
}

QString LayerStack::room_details_close_label() const {
  return to_qstring(panels::close_button_label("close-room-details"));
}

void LayerStack::dismissRoomDetails() {
  run([](RootUpdate& u) { dismiss_popup_layer(u, "room-details-overlay"); });
}

// Message actions.
void LayerStack::confirmMessageDelete() {
  run([](RootUpdate& u) { draft_ui::submit_message_editor(u, {}); });
}
void LayerStack::cancelMessageDelete() {
  run([](RootUpdate& u) { draft_ui::cancel_message_editor(u); });
}
QVariant LayerStack::delete_message_preview() const { return attachment_preview_variant(snapshot_.delete_message.preview); }
void LayerStack::openPreviewPicture(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::open_picture(u, id); });
}
void LayerStack::retryPreview(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::retry_picture(u, id); });
}
void LayerStack::playPreviewVideo(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::play_video(u, id); });
}
void LayerStack::savePreviewVideo(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::save_video(u, id); });
}
void LayerStack::downloadAttachment(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::save_attachment(u, id); });
}

}  // namespace tovren::ui
