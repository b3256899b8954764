/*
 * Carries the enlarged player between the root state and the view: the state is reduced to a
 * snapshot, the snapshot goes to the view, and a dismissal comes back as a root update that clears
 * the open flag.
 */
#include "ui/video_player/video_viewer_view.h"

#include "ui/app/overlay_layers.h"
#include "ui/app/root_update.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/video_player/video_player.h"
#include "ui/video_player/video_viewer_handlers.h"

namespace tovren::ui {

VideoViewerSnapshot build_video_viewer_snapshot(const RootState& root) {
  VideoViewerSnapshot s;
  s.player = root.video.inline_video_player;
  // The layer flag alone does not open the viewer: without an inline player this stays false.
  s.open = root.video.inline_video_player && root.layers.video_viewer;
  s.closing = is_layer_closing(root, "video-viewer");
  return s;
}

bool VideoViewerView::set_snapshot(VideoViewerSnapshot next, RenderCause cause) {
  // The player draws its expand control from whether the viewer shows it.
  if (next.player) next.player->set_expanded(next.open);
  // `next` is moved from here, so the player has to be told beforehand.
  return apply_snapshot(snapshot_, std::move(next), cause, [](const VideoViewerSnapshot&) {});
}

QString VideoViewerView::video_viewer_title() const {
  const std::string_view title = overlay_layer_title("video-viewer");
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

void VideoViewerView::dismissVideoViewer() {
  run([](RootUpdate& u) { video_player::set_video_viewer_open(u, false); });
}

}  // namespace tovren::ui
