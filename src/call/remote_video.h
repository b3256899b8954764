// The remote cameras and screen shares of a call: one receiver thread per subscribed remote video
// track decodes its frames, and the latest frame of each participant's camera and screen share is
// kept for the call stage. A frame is kept only while its receiver is the registered one and its
// publication is subscribed and not muted; it goes when the track is muted, unsubscribed or
// unpublished, when its stream ends and when the participant leaves. Fed by the room's event task;
// read by the call controller when the stage is drawn.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "call/video_frames.h"

namespace lk {
class FfiClient;
}

namespace tovren {

enum class RemoteVideoKind : std::uint8_t { Camera, ScreenShare };

class RemoteVideo {
 public:
  explicit RemoteVideo(std::shared_ptr<lk::FfiClient> client) : client_(std::move(client)) {}
  ~RemoteVideo() { stop_all(); }
  RemoteVideo(const RemoteVideo&) = delete;
  RemoteVideo& operator=(const RemoteVideo&) = delete;

  // The room's events. `source` is the library's track source number (1 camera, 3 screen share);
  // other sources are not video that the stage shows and are ignored.
  void publication_known(const std::string& identity, const std::string& track_sid, int source, bool muted);
  // A subscribed remote video track (its handle is owned from here on): a new receiver, which
  // replaces the participant's previous one of that kind.
  void track_subscribed(const std::string& identity, const std::string& track_sid, std::uint64_t track_handle);
  void track_unsubscribed(const std::string& identity, const std::string& track_sid);
  void track_unpublished(const std::string& identity, const std::string& track_sid);
  void track_muted(const std::string& identity, const std::string& track_sid, bool muted);
  void participant_left(const std::string& identity);
  // Stops every receiver (the session is closing).
  void stop_all();

  // The participants with a current frame of that kind, and their frames (sharing the bytes).
  std::vector<std::string> identities(RemoteVideoKind kind) const;
  std::optional<RemoteVideoFrame> frame(RemoteVideoKind kind, const std::string& identity) const;

 private:
  struct Publication {
    RemoteVideoKind kind = RemoteVideoKind::Camera;
    bool muted = false;
    bool subscribed = false;
  };
  struct Receiver {
    std::string track_sid;
    std::uint64_t receiver_number = 0;
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread thread;
  };
  using ReceiverKey = std::pair<std::string, bool>;  // (identity, is screen share)
  struct Frames {
    mutable std::mutex mutex;
    std::map<std::string, RemoteVideoFrame> by_identity;
  };

  void run_receiver(std::string identity, RemoteVideoKind kind, std::string track_sid, std::uint64_t receiver_number,
                    std::uint64_t track_handle, std::shared_ptr<std::atomic<bool>> stop);
  void store_remote_frame(const std::string& identity, RemoteVideoKind kind, RemoteVideoFrame frame);
  void drop_remote_frame_if_current(RemoteVideoKind kind, const std::string& identity, const std::string& track_sid,
                                    std::uint64_t receiver_number);
  void drop_remote_frame_for_track(RemoteVideoKind kind, const std::string& identity, const std::string& track_sid);
  void forget_remote_frames(const std::string& identity);
  // The receiver of this track taken out of the table (none when another track holds the slot).
  std::optional<Receiver> take_receiver(const std::string& identity, const std::string& track_sid);
  static void stop_receiver(std::optional<Receiver> receiver);
  std::optional<RemoteVideoKind> kind_of(const std::string& identity, const std::string& track_sid) const;
  Frames& frames_of(RemoteVideoKind kind) { return kind == RemoteVideoKind::Camera ? camera_frames_ : screen_share_frames_; }
  const Frames& frames_of(RemoteVideoKind kind) const { return kind == RemoteVideoKind::Camera ? camera_frames_ : screen_share_frames_; }

  std::shared_ptr<lk::FfiClient> client_;
  mutable std::mutex publications_mutex_;
  std::map<std::string, std::map<std::string, Publication>> publications_;  // identity -> track SID -> state
  std::mutex receivers_mutex_;  // taken before either frames table
  std::map<ReceiverKey, Receiver> receivers_;
  std::uint64_t next_receiver_number_ = 0;
  Frames camera_frames_;
  Frames screen_share_frames_;
};

}  // namespace tovren
