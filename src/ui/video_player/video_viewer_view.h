// The video viewer: the open player shown enlarged in the "video-viewer" layer.
#pragma once

#include <memory>

#include "ui/regions/region_view.h"

// The typed property names the open video's player.
Q_MOC_INCLUDE("ui/video_player/video_player.h")

namespace tovren::ui {

struct RootState;

namespace video_player {
class VideoPlayer;
}

struct VideoViewerSnapshot {
  // Drawn while a player is open and enlarged.
  std::shared_ptr<video_player::VideoPlayer> player;
  bool open = false;
  bool closing = false;  // the layer plays its exit animation

  bool operator==(const VideoViewerSnapshot&) const = default;
};

VideoViewerSnapshot build_video_viewer_snapshot(const RootState& root);

class VideoViewerView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool videoViewerOpen READ video_viewer_open NOTIFY rendered)
  Q_PROPERTY(bool closing READ closing NOTIFY rendered)
  Q_PROPERTY(tovren::ui::video_player::VideoPlayer* videoPlayer READ video_player NOTIFY rendered)
  Q_PROPERTY(QString videoViewerTitle READ video_viewer_title CONSTANT)

 public:
  using RegionView::RegionView;

  bool set_snapshot(VideoViewerSnapshot next, RenderCause cause = RenderCause::UserAction);
  const VideoViewerSnapshot& snapshot() const { return snapshot_; }

  bool video_viewer_open() const { return snapshot_.open; }
  bool closing() const { return snapshot_.closing; }
  video_player::VideoPlayer* video_player() const { return snapshot_.player.get(); }
  QString video_viewer_title() const;

  // A click on the dimmed backdrop puts the player back into its row.
  Q_INVOKABLE void dismissVideoViewer();

 private:
  VideoViewerSnapshot snapshot_;
};

}  // namespace tovren::ui
