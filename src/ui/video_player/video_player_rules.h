// The video player's rules that do not need a running video: the sizes of its box and of the
// picture it asks for, the progress and time texts, and what its variable buttons show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/records.h"
#include "video/playback_core.h"

namespace tovren::ui::video_player {

struct VideoBox {
  float width = 0;
  float height = 0;
  bool operator==(const VideoBox&) const = default;
};

// Inline (also the still tile's size): the message's dimensions (420 x 240 when absent or zero)
// scaled by the least of 420 / w, 320 / h and 1, each side raised to at least 280 x 160.
VideoBox inline_video_box(const std::optional<MediaDimensions>& dimensions);
// Expanded: the window's viewport less 40 across and 100 down, at least 40 x 40.
VideoBox expanded_video_box(float viewport_width, float viewport_height);

struct OutputSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const OutputSize&) const = default;
};
// The picture size the player asks for: the box in device pixels, clamped to 16..1920 x 16..1080.
OutputSize video_output_size(VideoBox box, double scale_factor);

// position / duration within 0..1; 0 while the duration is not known.
double progress_fraction(double position, double duration);
// "m:ss" of whole seconds (negatives and NaN as 0), no hour field.
std::string clock_text(double seconds);
// "<position> / <duration>", e.g. "1:15 / 60:00".
std::string video_time_text(double position, double duration);
// The tile's caption: whole seconds of the milliseconds in the same form.
std::string duration_caption(std::uint64_t duration_ms);

struct ButtonLook {
  std::string icon;
  std::string label;
  bool operator==(const ButtonLook&) const = default;
};
// "video-play-pause": Replay after the end, Play while paused, else Pause.
ButtonLook play_pause_button(bool ended, bool paused);
ButtonLook mute_button(bool muted);
ButtonLook expand_button(bool expanded);
// What play/pause sends.
video::PlayerCommand play_pause_command(bool ended);

// The status layer's first line.
std::string video_status_text(bool has_error, bool worker_running);

// The tile of a message's video before it plays.
struct VideoTileView {
  VideoBox size;
  bool uploading = false;  // no media source yet, or a local echo still being sent
  std::string play_label;  // "Play video", or "Video uploading"
  std::string name;        // the file name, "Video" when there is none
  std::string duration;    // empty without a known duration
  bool operator==(const VideoTileView&) const = default;
};
VideoTileView render_video_tile(const ChatMessage& message);

}  // namespace tovren::ui::video_player
