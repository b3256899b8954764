#include "ui/layers/layers_view.h"

#include "ui/layers/layer_dismissal.h"
#include "ui/layers/overlay_layers.h"
#include "ui/panels/panel_labels.h"
#include "ui/root/root_update.h"
// Message actions.
#include "ui/timeline/message_actions.h"

namespace tovren::ui {

namespace {
QString to_qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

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
