/*
 * Pure functions that turn sizes, times and flags into what the player and the still tile show.
 * They keep no state, so the same input gives the same result. Numbers are brought into range
 * before they are converted to integers, and where several flags are set the order of the tests
 * decides which one wins.
 */
#include "ui/video_player/video_player_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovren::ui::video_player {

VideoBox inline_video_box(const std::optional<MediaDimensions>& dimensions) {
  const video::DisplaySize size = video::initial_video_size(dimensions);
  return {size.width, size.height};
}

VideoBox expanded_video_box(float viewport_width, float viewport_height) {
  // A 1280 x 720 viewport gives 1240 x 620; one of 60 x 120 gives 40 x 40.
  return {std::max(viewport_width - 40.0f, 40.0f), std::max(viewport_height - 100.0f, 40.0f)};
}

OutputSize video_output_size(VideoBox box, double scale_factor) {
  // Each side is clamped by itself, so the ratio can change: 2400 x 600 at scale 1 becomes 1920 x
  // 600. Fractions are cut off below.
  const double width = std::clamp(static_cast<double>(box.width) * scale_factor, 16.0, 1920.0);
  const double height = std::clamp(static_cast<double>(box.height) * scale_factor, 16.0, 1080.0);
  return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

double progress_fraction(double position, double duration) {
  // Also catches a NaN duration, which compares false.
  if (!(duration > 0)) return 0;
  const double fraction = position / duration;
  // A NaN position would pass through clamp unchanged.
  if (std::isnan(fraction)) return 0;
  return std::clamp(fraction, 0.0, 1.0);
}

namespace {
std::uint64_t whole_seconds(double seconds) {
  if (std::isnan(seconds) || seconds < 0) return 0;
  // The limit rounds up to 2^64 as a double, so this stops every value whose conversion would be
  // undefined.
  if (seconds >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(seconds);
}
// 75 gives "1:15", and 3600 gives "60:00".
std::string minutes_seconds(std::uint64_t total) {
  const std::uint64_t rest = total % 60;
  return std::to_string(total / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}
}  // namespace

std::string clock_text(double seconds) { return minutes_seconds(whole_seconds(seconds)); }

std::string video_time_text(double position, double duration) { return clock_text(position) + " / " + clock_text(duration); }

// Part seconds are dropped: 1999 ms gives "0:01".
std::string duration_caption(std::uint64_t duration_ms) { return minutes_seconds(duration_ms / 1000); }

ButtonLook play_pause_button(bool ended, bool paused) {
  // Tested before paused, so a video that is both ended and paused offers Replay, matching the
  // Restart of play_pause_command.
  if (ended) return {"play", "Replay"};
  if (paused) return {"play", "Play"};
  return {"pause", "Pause"};
}

ButtonLook mute_button(bool muted) { return muted ? ButtonLook{"volume-off", "Unmute"} : ButtonLook{"speaker", "Mute"}; }

ButtonLook expand_button(bool expanded) {
  return expanded ? ButtonLook{"collapse", "Return to chat"} : ButtonLook{"expand", "Expand video"};
}

video::PlayerCommand play_pause_command(bool ended) {
  return {ended ? video::PlayerCommand::Kind::Restart : video::PlayerCommand::Kind::TogglePause};
}

std::string video_status_text(bool has_error, bool worker_running) {
  // The error wins even while a playback exists.
  if (has_error) return "Unable to play video";
  return worker_running ? "Opening video…" : "Downloading video…";
}

VideoTileView render_video_tile(const ChatMessage& message) {
  VideoTileView tile;
  tile.size = inline_video_box(message.media_dimensions);
  // A pending message counts as uploading even when it already has a media source.
  tile.uploading = !message.media_source || message.pending;
  tile.play_label = tile.uploading ? "Video uploading" : "Play video";
  tile.name = message.media_filename.value_or("Video");
  if (message.attachment_info.duration_ms) tile.duration = duration_caption(*message.attachment_info.duration_ms);
  return tile;
}

}  // namespace tovren::ui::video_player
