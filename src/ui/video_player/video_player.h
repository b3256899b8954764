// The player of one message's video inside the window: inline in the message's row, or enlarged in
// the "video-viewer" layer. It waits for the video's file (downloaded into the account's cache by
// the load step), hands it to the playback thread, and every 33 ms copies the playback's status
// and picture for QML to draw with its control bar. What leaves the player (close, expand, save,
// retry) goes to the root view as an event; the player itself only talks to its playback thread.
#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "records/records.h"
#include "ui/controls/message_picture_item.h"
#include "ui/session_port/videos.h"
#include "ui/video_player/video_player_rules.h"
#include "video/attachment_player.h"

namespace tovren::ui::video_player {

class VideoPlayerEvents : public QObject {
  Q_OBJECT
 public:
  enum class Kind { ToggleExpand, Close, Save, Retry };
  Q_ENUM(Kind)
};
using VideoPlayerEvent = VideoPlayerEvents::Kind;

// A decoded frame as a drawable picture; none when the frame holds fewer than width * height * 4 bytes.
MessagePicture frame_to_render_image(const std::shared_ptr<const video::VideoFrame>& frame);

class VideoPlayer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the video viewer")
  Q_PROPERTY(QString eventId READ event_id CONSTANT)
  Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
  Q_PROPERTY(bool hasFrame READ has_frame NOTIFY changed)
  Q_PROPERTY(QVariant frame READ frame NOTIFY changed)
  Q_PROPERTY(bool showStatus READ show_status NOTIFY changed)
  Q_PROPERTY(QString statusText READ status_text NOTIFY changed)
  Q_PROPERTY(QString errorText READ error_text NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString timeText READ time_text NOTIFY changed)
  Q_PROPERTY(QString playPauseIcon READ play_pause_icon NOTIFY changed)
  Q_PROPERTY(QString playPauseLabel READ play_pause_label NOTIFY changed)
  Q_PROPERTY(QString muteIcon READ mute_icon NOTIFY changed)
  Q_PROPERTY(QString muteLabel READ mute_label NOTIFY changed)
  Q_PROPERTY(QString expandIcon READ expand_icon NOTIFY changed)
  Q_PROPERTY(QString expandLabel READ expand_label NOTIFY changed)
  Q_PROPERTY(double position READ position NOTIFY changed)
  Q_PROPERTY(bool paused READ paused NOTIFY changed)

 public:
  explicit VideoPlayer(ChatMessage message, QObject* parent = nullptr);
  ~VideoPlayer() override;

  const ChatMessage& message() const { return message_; }
  QString event_id() const { return QString::fromStdString(message_.event_id); }
  bool is_closed() const { return closed_; }
  bool worker_running() const { return player_.has_value(); }
  std::shared_ptr<std::atomic<bool>> load_cancelled() const { return load_cancelled_; }
  const video::PlaybackStatus& snapshot() const { return snapshot_; }
  const std::optional<OutputSize>& requested_size() const { return requested_size_; }

  // The load step's result: a file starts the playback thread, a failure shows its text. Dropped
  // once the player is closed.
  void apply_load_result(Result<port::VideoFile> result);
  // Idempotent: cancels the load, stops the playback and drops the picture.
  void close();
  void set_expanded(bool expanded);
  // One pass of the refresh loop; returns whether the loop goes on.
  bool refresh();

  bool expanded() const { return expanded_; }
  bool has_frame() const { return frame_image_ != nullptr; }
  QVariant frame() const { return message_picture_variant(frame_image_); }
  bool show_status() const { return !frame_image_ || error_.has_value(); }
  bool failed() const { return error_.has_value(); }
  QString status_text() const;
  QString error_text() const { return QString::fromStdString(error_.value_or("")); }
  double progress() const { return progress_fraction(snapshot_.position, snapshot_.duration); }
  QString time_text() const { return QString::fromStdString(video_time_text(snapshot_.position, snapshot_.duration)); }
  QString play_pause_icon() const;
  QString play_pause_label() const;
  QString mute_icon() const;
  QString mute_label() const;
  QString expand_icon() const;
  QString expand_label() const;
  double position() const { return snapshot_.position; }
  bool paused() const { return snapshot_.paused; }

  // The box the player draws into, in logical pixels.
  Q_INVOKABLE QSizeF boxSize(bool expanded, qreal viewportWidth, qreal viewportHeight) const;
  // The drawn box and the window's scale factor: a changed picture size goes to the playback.
  Q_INVOKABLE void layoutOutput(qreal width, qreal height, qreal scaleFactor);
  Q_INVOKABLE void togglePlayPause();
  Q_INVOKABLE void toggleMute();
  // A completed click at `x` on the seek bar of `width` (nothing before the bar is laid out).
  Q_INVOKABLE void seekAt(qreal x, qreal width);
  Q_INVOKABLE void toggleExpand() { emit event_emitted(VideoPlayerEvent::ToggleExpand); }
  Q_INVOKABLE void stop() { emit event_emitted(VideoPlayerEvent::Close); }
  Q_INVOKABLE void save() { emit event_emitted(VideoPlayerEvent::Save); }
  Q_INVOKABLE void retry() { emit event_emitted(VideoPlayerEvent::Retry); }

 signals:
  void changed();
  void event_emitted(tovren::ui::video_player::VideoPlayerEvent event);

 private:
  void send(const video::PlayerCommand& command);
  void send_output_size();

  ChatMessage message_;
  std::optional<video::PlayerHandle> player_;
  video::PlaybackStatus snapshot_;
  std::optional<std::string> error_;
  std::shared_ptr<std::atomic<bool>> load_cancelled_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<video::PrivateVideoFile> private_file_;  // the file of this playback only, when not cached
  MessagePicture frame_image_;
  std::shared_ptr<const video::VideoFrame> last_frame_;
  std::optional<OutputSize> requested_size_;
  std::optional<std::pair<VideoBox, double>> layout_;  // the drawn box and the scale factor
  bool closed_ = false;
  bool expanded_ = false;
  QTimer refresh_timer_;
};

// The root's handle: dropping the last one closes the player.
using VideoPlayerHandle = std::shared_ptr<VideoPlayer>;
VideoPlayerHandle new_video_player(ChatMessage message);

}  // namespace tovren::ui::video_player
