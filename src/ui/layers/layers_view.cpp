#include "ui/layers/layers_view.h"

#include "ui/layers/layer_dismissal.h"
#include "ui/layers/overlay_layers.h"
#include "ui/panels/panel_labels.h"
#include "ui/root/root_update.h"
// Message actions.
#include "ui/timeline/message_actions.h"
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

QObject* LayerStack::video_player() const { return snapshot_.video_player.get(); }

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
  run([](RootUpdate& u) { timeline::submit_message_editor(u, {}); });
}
void LayerStack::cancelMessageDelete() {
  run([](RootUpdate& u) { timeline::cancel_message_editor(u); });
}

}  // namespace tovren::ui
