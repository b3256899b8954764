#include "ui/sign_in/sign_in_snapshot.h"
#include "ui/layers/layers_builder.h"

namespace tovren::ui {

LayerStates current_layer_states(const RootState& root, const CallSnapshot& call) {
  LayerStates layers = root.layers;
  layers.settings_view = root.main_view == MainView::Settings;
  layers.ringing_incoming_call = call.ringing_incoming_call;
  layers.room_details = build_room_details_snapshot(root).open;
  return layers;
}

LayersSnapshot build_layers_snapshot(const RootState& root, const CallSnapshot& call) {
  LayersSnapshot s;
  s.screen = sign_in::screen_of(root);
  s.main_view = root.main_view;
  if (auto top = topmost_overlay_layer(current_layer_states(root, call))) s.topmost_layer = std::string(*top);
  s.status_text = root.status_text;
  s.loading_phase = root.loading_phase;
  for (const auto& [layer, generation] : root.overlays.closing) s.closing_layers.push_back(layer);
  s.room_details = build_room_details_snapshot(root);
  s.delete_message = build_delete_message_snapshot(root);  // message actions
  s.video_player = root.video.inline_video_player;
  s.video_viewer_open = root.video.inline_video_player && root.layers.video_viewer;
  return s;
}

}  // namespace tovren::ui
