// A call's voice session: the connection to the LiveKit room the focus granted, the own media key
// installed, the microphone published as "microphone" and fed by the microphone feed, the room's
// events followed (remote audio to the output, encryption states, the room closing) and the media
// keys reached through the call maintenance (matrix::CallVoiceSession). Every blocking step runs
// on the session's own media threads or on the caller's device worker, never on the UI thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "call/media_keys.h"
#include "call/remote_video.h"
#include "call/video_publication.h"
#include "matrix/calls/call_refresh.h"

namespace lk {
class Room;
}

namespace tovren {

// The LiveKit address and token the call focus granted, and whether the room's media is encrypted.
struct FocusGrant {
  std::string livekit_url;
  std::string access_token;
  std::string user_id;
  std::string device_id;
  bool media_encryption = false;
};

// The microphone as the call takes it: processed 48 kHz mono blocks, handed over on the capture's
// own thread as they are captured, and the transmit decision of each 10 ms frame (gate, mute,
// deafen and voice activity act through it).
class MicrophoneInput {
 public:
  using BlockSink = std::function<void(std::span<const float>)>;
  virtual ~MicrophoneInput() = default;
  // `sink` gets every block from now on until stop() returns; it must not block for long.
  virtual void start(BlockSink sink) = 0;
  virtual void stop() = 0;
  virtual bool transmit(std::span<const float> frame) = 0;
};

// Remote audio as the output takes it: one playback per remote track, fed 48 kHz mono samples.
class RemoteAudioOutput {
 public:
  class Playback {
   public:
    virtual ~Playback() = default;
    virtual void queue(std::span<const float> samples) = 0;
  };
  virtual ~RemoteAudioOutput() = default;
  virtual std::unique_ptr<Playback> open_playback(const std::string& participant_identity) = 0;
};

// Reconnecting: the connected room lost its media server and livekit-ffi is trying to restore
// the connection (back to Connected when it did, Closed when it gave up).
enum class RoomLinkState : std::uint8_t { Connecting = 0, Connected = 1, Closed = 2, Reconnecting = 3 };

class VoiceSession : public matrix::CallVoiceSession {
 public:
  // The connection steps; the texts of a failure are "Calls are unavailable: " and the reason when
  // livekit-ffi cannot be loaded, "could not connect to the Element Call LiveKit focus", "MatrixRTC
  // media key index 0 could not be installed" and "could not publish the microphone to Element
  // Call" (the library's error as the cause). Blocking.
  static Result<std::shared_ptr<VoiceSession>> connect(const FocusGrant& grant, std::shared_ptr<MicrophoneInput> microphone,
                                                       std::shared_ptr<RemoteAudioOutput> output);
  ~VoiceSession() override;

  const std::string& own_identity() const;
  RoomLinkState room_link_state() const { return link_state_->load(); }
  // Remote audio tracks that are subscribed and not muted, by participant identity.
  std::map<std::string, std::set<std::string>> remote_audio_tracks() const;
  // The call's participants as the call shows them: the identities of those remote audio tracks
  // (a muted participant is not listed, a user with two devices twice).
  std::vector<std::string> participant_identities() const;
  // The identities of every remote participant in the media room, muted or not.
  std::vector<std::string> room_participant_identities() const;
  // The media connection is not carrying the call: livekit-ffi is restoring it, lost it, or no
  // media have arrived for a while although others are heard unmuted. Only media arriving over a
  // restored connection end it.
  bool media_interrupted() const;
  MediaKeys& keys() { return *keys_; }

  // The local camera: waits for its first frame and publishes "camera" unless one is published
  // already (then the subscription is released and nothing changes); the new track is switched to
  // the current local key index. The errors are publish_camera's. Blocking: run it on a media
  // device worker (publish_camera_on_media_worker).
  Status spawn_camera_publication(std::shared_ptr<VideoFrameSource> frames);
  // The screen share, published the same way as "screenshare" into its own slot. Blocking.
  Status publish_screen_share(std::shared_ptr<VideoFrameSource> frames, ShareFrameRate rate);
  // Withdraw the publication in the slot, if any: its frame task stops and its track is
  // unpublished in the background. They return at once.
  void unpublish_camera();
  void unpublish_screen_share();
  // The SID of the published camera or screen-share track; none while the slot is empty.
  std::optional<std::string> camera_track_sid() const;
  std::optional<std::string> screen_share_track_sid() const;

  // Remote video: the participants with a current camera (screen-share) frame, and that frame.
  std::vector<std::string> remote_camera_identities() const;
  std::vector<std::string> remote_screen_share_identities() const;
  std::optional<RemoteVideoFrame> remote_camera_frame(const std::string& identity) const;
  std::optional<RemoteVideoFrame> remote_screen_share_frame(const std::string& identity) const;

  // Leaves the room and stops the session's threads; blocking, and safe to call twice.
  void close();

  // matrix::CallVoiceSession
  QCoro::Task<void> check_media_health() override;
  bool connection_lost() const override { return room_link_state() == RoomLinkState::Closed; }
  std::optional<std::string> error_text() const override { return keys_->read_encryption_problem(); }
  bool encrypts_media() const override { return media_encryption_; }
  Status apply_media_key(const std::string& user_id, const std::string& device_id, const nlohmann::json& content) override;
  Result<matrix::MediaKey> rotate_local_media_key() override { return keys_->rotate_local_media_key(); }
  matrix::MediaKey current_local_media_key() const override { return keys_->current_local_media_key(); }

  struct Shared;

 private:
  VoiceSession() = default;

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<MediaKeys> keys_;
  std::shared_ptr<std::atomic<RoomLinkState>> link_state_ = std::make_shared<std::atomic<RoomLinkState>>(RoomLinkState::Connecting);
  bool media_encryption_ = false;
  // The local publications; never held across a publication or an unpublication.
  mutable std::mutex camera_mutex_;  // "MatrixRTC camera mutex"
  std::optional<VideoPublication> camera_publication_;
  mutable std::mutex screen_share_mutex_;  // "MatrixRTC screenshare mutex"
  std::optional<VideoPublication> screen_share_publication_;
  std::vector<std::thread> tasks_;  // the room event task
};

}  // namespace tovren
