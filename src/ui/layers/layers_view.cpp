/*
 * Hands the frame's snapshot to QML as Qt strings and sends the one action it offers back as a
 * root update.
 */
#include "ui/layers/layers_view.h"

#include "ui/layers/layer_dismissal.h"
#include "ui/app/overlay_layers.h"
#include "ui/panels/panel_labels.h"
#include "ui/app/root_update.h"

namespace tovren::ui {

namespace {
// Passes the length along, since a string view need not end in a null character.
QString to_qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

bool LayerStack::set_snapshot(LayersSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const LayersSnapshot&) {});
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
  // Changes the root state only; this view follows with a later snapshot.
  run([](RootUpdate& u) { dismiss_popup_layer(u, "room-details-overlay"); });
}

}  // namespace tovren::ui
