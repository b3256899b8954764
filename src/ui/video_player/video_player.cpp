/*
 * Plays one downloaded video by polling: a timer copies the playback's status into snapshot_, and
 * changed tells QML to read the getters again. The timer runs from construction, so it first waits
 * for apply_load_result to bring a file or an error. Controls travel the other way as commands
 * through send, which drops them while there is no playback. After close, late load results and
 * refreshes do nothing.
 */
#include "ui/video_player/video_player.h"

#include <QImage>

#include <cmath>


namespace tovren::ui::video_player {

namespace {
// About 30 passes a second (1000 / 33).
constexpr int refresh_period_ms = 33;
QString text(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

MessagePicture frame_to_render_image(const std::shared_ptr<const video::VideoFrame>& frame) {
  if (!frame || frame->width == 0 || frame->height == 0) return nullptr;
  // Widened before multiplying so that a large width cannot overflow 32 bits. A 1920 x 1080 frame
  // has rows of 7680 bytes and needs 8294400 bytes in all.
  const std::size_t row = static_cast<std::size_t>(frame->width) * 4;
  if (frame->pixels.size() < row * frame->height) return nullptr;
  // The picture reads the frame's bytes in place and keeps the frame alive while it lives.
  auto* keep = new std::shared_ptr<const video::VideoFrame>(frame);
  // The cleanup function runs when the last image sharing these bytes goes, and deletes the
  // heap-held pointer that kept the frame alive.
  QImage image(frame->pixels.data(), static_cast<int>(frame->width), static_cast<int>(frame->height),
               static_cast<qsizetype>(row), QImage::Format_RGB32,
               [](void* kept) { delete static_cast<std::shared_ptr<const video::VideoFrame>*>(kept); }, keep);
  return std::make_shared<const QImage>(std::move(image));
}

VideoPlayer::VideoPlayer(ChatMessage message, QObject* parent) : QObject(parent), message_(std::move(message)) {
  refresh_timer_.setInterval(refresh_period_ms);
  connect(&refresh_timer_, &QTimer::timeout, this, [this] {
    if (!refresh()) refresh_timer_.stop();
  });
  refresh_timer_.start();
}

VideoPlayer::~VideoPlayer() { close(); }

// Closing happens at once, but deletion waits for the event loop: the last handle may be dropped
// while the player is still emitting, as when its Close event makes the root clear its state.
VideoPlayerHandle new_video_player(ChatMessage message) {
  return VideoPlayerHandle(new VideoPlayer(std::move(message)), [](VideoPlayer* player) {
    player->close();
    player->deleteLater();
  });
}

void VideoPlayer::apply_load_result(Result<port::VideoFile> result) {
  if (closed_) return;  // a file already written stays in the cache
  if (result) {
    auto started = video::spawn_attachment_player(result->path, message_.media_dimensions);
    if (started) {
      private_file_ = std::move(result->private_file);
      player_ = std::move(*started);
      // A new playback knows no size yet. Forgetting the last request makes send_output_size pass
      // on a layout that arrived during the download.
      requested_size_.reset();
      send_output_size();
    } else {
      error_ = started.error().text;
    }
  } else {
    error_ = result.error().text;
  }
  emit changed();
}

void VideoPlayer::close() {
  if (closed_) return;
  // Set first, so that a slot reacting to changed below and calling close again returns at once.
  closed_ = true;
  refresh_timer_.stop();
  // The load step shares this flag and may outlive the player, hence the shared pointer.
  load_cancelled_->store(true);
  if (player_) {
    player_->stop->store(true);
    player_.reset();
  }
  frame_image_.reset();
  last_frame_.reset();
  emit changed();
}

void VideoPlayer::set_expanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  emit changed();
}

bool VideoPlayer::refresh() {
  if (closed_) return false;
  // Without a playback the loop goes on waiting for the file, unless the load has already failed.
  if (!player_) return !error_.has_value();
  video::PlaybackStatus next = video::snapshot_playback_status(*player_->state);
  bool render = false;
  // Frames are compared by pointer, not by pixels. A status without a frame keeps the last
  // picture.
  if (next.frame && next.frame != last_frame_) {
    frame_image_ = frame_to_render_image(next.frame);
    last_frame_ = next.frame;
    render = true;
  } else {
    // Without a new frame, the position alone redraws at most once per quarter second of video:
    // 10.20 and 10.24 both give 40, 10.26 gives 41. NaN becomes 0 because NaN differs from itself
    // and would redraw on every pass.
    auto quarters = [](double position) { return std::isnan(position) ? 0.0 : std::trunc(position * 4); };
    render = quarters(next.position) != quarters(snapshot_.position) || next.paused != snapshot_.paused ||
             next.muted != snapshot_.muted || next.ended != snapshot_.ended || next.error != snapshot_.error;
  }
  error_ = next.error;
  snapshot_ = std::move(next);
  // Emitted after error_ and snapshot_ are stored, since the getters read both.
  if (render) emit changed();
  return !error_.has_value();
}

QString VideoPlayer::status_text() const { return text(video_status_text(error_.has_value(), player_.has_value())); }
QString VideoPlayer::play_pause_icon() const { return text(play_pause_button(snapshot_.ended, snapshot_.paused).icon); }
QString VideoPlayer::play_pause_label() const { return text(play_pause_button(snapshot_.ended, snapshot_.paused).label); }
QString VideoPlayer::mute_icon() const { return text(mute_button(snapshot_.muted).icon); }
QString VideoPlayer::mute_label() const { return text(mute_button(snapshot_.muted).label); }
QString VideoPlayer::expand_icon() const { return text(expand_button(expanded_).icon); }
QString VideoPlayer::expand_label() const { return text(expand_button(expanded_).label); }

QSizeF VideoPlayer::boxSize(bool expanded, qreal viewportWidth, qreal viewportHeight) const {
  const VideoBox box = expanded ? expanded_video_box(static_cast<float>(viewportWidth), static_cast<float>(viewportHeight))
                                : inline_video_box(message_.media_dimensions);
  return {box.width, box.height};
}

void VideoPlayer::layoutOutput(qreal width, qreal height, qreal scaleFactor) {
  if (width <= 0 || height <= 0) return;
  // Remembered even before there is a playback, so the size can be sent once the file is loaded.
  layout_ = {{static_cast<float>(width), static_cast<float>(height)}, scaleFactor};
  send_output_size();
}

void VideoPlayer::send_output_size() {
  if (!player_ || !layout_) return;
  const OutputSize size = video_output_size(layout_->first, layout_->second);
  if (requested_size_ == size) return;
  requested_size_ = size;
  send({video::PlayerCommand::Kind::Resize, size.width, size.height});
}

void VideoPlayer::togglePlayPause() { send(play_pause_command(snapshot_.ended)); }
void VideoPlayer::toggleMute() { send({video::PlayerCommand::Kind::ToggleMute}); }

void VideoPlayer::seekAt(qreal x, qreal width) {
  // Written this way round so that NaN is refused along with zero and negatives.
  if (!(width > 0)) return;
  // The target is a percentage of the duration: x 150 on a bar of 600 seeks to 25.
  send({video::PlayerCommand::Kind::Seek, 0, 0, x / width * 100});
}

void VideoPlayer::send(const video::PlayerCommand& command) {
  if (player_) player_->commands.send(command);
}

}  // namespace tovren::ui::video_player
