// The root's slice for the one open video: the message it plays and its player. Whether the player
// is shown enlarged is the "video-viewer" layer's flag (LayerStates::video_viewer).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tovren::ui::video_player {
class VideoPlayer;
}

namespace tovren::ui {

struct VideoViewerState {
  std::optional<std::string> event_id;
  // Dropping the last handle closes the player.
  std::shared_ptr<video_player::VideoPlayer> inline_video_player;
};

}  // namespace tovren::ui
