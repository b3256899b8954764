/*
 * Gathers what the window frame draws into one comparable value, completing the stored layer flags
 * with derived ones before it asks which layer is topmost.
 */
#include "ui/layers/layers_builder.h"

#include "ui/app/overlay_layers.h"
#include "ui/app/status_notice.h"

namespace tovren::ui {

LayerStates current_layer_states(const RootState& root, const CallSnapshot& call) {
  LayerStates layers = root.layers;
  layers.settings_view = root.main_view == MainView::Settings;
  layers.ringing_incoming_call = call.ringing_incoming_call;
  // Uses the built snapshot, not the stored room id, so details of a room that left the list do
  // not count as an open layer.
  layers.room_details = build_room_details_snapshot(root).open;
  return layers;
}

LayersSnapshot build_layers_snapshot(const RootState& root, const CallSnapshot& call, Screens::Kind screen) {
  LayersSnapshot s;
  s.screen = screen;
  s.main_view = root.main_view;
  if (auto top = topmost_overlay_layer(current_layer_states(root, call))) s.topmost_layer = std::string(*top);
  s.status_text = plain_error_text(root.status_text);  // the line in plain words
  s.loading_phase = root.loading_phase;
  for (const auto& [layer, generation] : root.overlays.closing) s.closing_layers.push_back(layer);
  s.room_details = build_room_details_snapshot(root);
  return s;
}

}  // namespace tovren::ui
