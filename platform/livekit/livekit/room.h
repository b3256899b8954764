// A LiveKit room over livekit-ffi: connection with its options and event stream, the key provider
// with per-participant keys, the native audio source with its local track and publication, and
// remote audio streams. Blocking calls: run them on the call's media threads, never the UI thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "livekit/ffi_client.h"

namespace lk {

inline constexpr std::chrono::milliseconds request_limit{30'000};

// The key provider of an end-to-end-encrypted room: one key ring per participant identity.
struct KeyProviderSettings {
  int ratchet_window_size = 10;
  int key_ring_size = 255;
  std::string ratchet_salt = "LKFrameEncryptionKey";
  int failure_tolerance = -1;  // the library's default: never give up on a participant's frames
};

// Events of one room, in order, until the room closes (disconnected or its stream ended).
class RoomEvents {
 public:
  void push(proto::RoomEvent event);
  void close();
  // The next event, or none once closed and drained, or none after `limit` with nothing queued.
  std::optional<proto::RoomEvent> next(std::chrono::milliseconds limit);
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<proto::RoomEvent> queue_;
  bool closed_ = false;
};

class Room {
 public:
  // Connects with the library's default room options (every remote track subscribed) and, when
  // `encrypted`, AES-GCM frame encryption with a fresh key provider.
  static Result<std::shared_ptr<Room>> connect(const std::string& url, const std::string& token, bool encrypted,
                                               const KeyProviderSettings& keys = {});
  ~Room();

  const std::string& own_identity() const { return own_identity_; }
  FfiHandleId handle_id() const { return room_.id(); }
  FfiHandleId local_participant_id() const { return local_participant_.id(); }
  RoomEvents& events() { return *events_; }
  // The track publications of the participants already in the room when it connected; later ones
  // arrive as track-published events.
  struct PresentPublication {
    std::string participant_identity;
    proto::TrackPublicationInfo info;
  };
  const std::vector<PresentPublication>& present_publications() const { return present_publications_; }
  // The identities of the remote participants already in the room when it connected.
  const std::vector<std::string>& present_identities() const { return present_identities_; }
  std::shared_ptr<FfiClient> client() const { return client_; }

  // The key of (identity, index); an error when the key provider refuses it.
  Status set_key(const std::string& identity, int index, std::span<const std::uint8_t> key);
  // Every frame cryptor of `identity`'s tracks encrypts with `index` from now on.
  Status set_key_index(const std::string& identity, int index);
  // The identities with frame cryptors and their tracks, as the room reports them.
  Result<std::vector<proto::FrameCryptor>> frame_cryptors();

  // The RTP packets received so far by every remote track's stream together, from the library's
  // statistics of the receiving connection (local, so answered even while the server is silent).
  Result<std::uint64_t> received_packets(std::chrono::milliseconds limit);

  // Leaves the room and waits for the library to close it, then releases the room's handles (later
  // requests on the room fail).
  Status disconnect();

 private:
  Room() = default;

  std::shared_ptr<FfiClient> client_;
  OwnedHandle room_;
  OwnedHandle local_participant_;
  std::string own_identity_;
  std::vector<PresentPublication> present_publications_;
  std::vector<std::string> present_identities_;
  std::shared_ptr<RoomEvents> events_ = std::make_shared<RoomEvents>();
  std::uint64_t listener_ = 0;
};

// A native audio source of 48 kHz mono and a local audio track on it.
class AudioSource {
 public:
  static constexpr int sample_rate = 48'000;
  static constexpr int frame_samples = 480;  // 10 ms

  // Echo cancellation, noise suppression and gain control off (the capture path already did them),
  // and no queue: frames go to the encoder as they are captured, paced by the microphone.
  static Result<std::unique_ptr<AudioSource>> create(std::shared_ptr<FfiClient> client);
  // Waits for the last frame's answer: the library reads a frame's samples until it answers.
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  // One frame of 10 ms of 16-bit samples, handed over without waiting for the source to take it:
  // the capturing thread then sleeps once per frame instead of twice. Before it goes, the frame
  // handed over before it is awaited (one frame in flight, in order); the result is that frame's.
  Status capture(std::span<const std::int16_t> samples);
  // Whether the frame handed over last has been answered (or none is in flight), waiting at most
  // `limit`: a capture then goes on at once.
  bool ready(std::chrono::microseconds limit);
  FfiHandleId handle_id() const { return source_.id(); }

 private:
  AudioSource() = default;
  Status finish_in_flight();

  std::shared_ptr<FfiClient> client_;
  OwnedHandle source_;
  // The frame in flight and its samples, which must stay until its answer; the other buffer takes
  // the next frame.
  std::optional<FfiClient::AsyncCall> in_flight_;
  std::vector<std::int16_t> buffers_[2];
  int next_buffer_ = 0;
  std::string request_bytes_;  // the frame's request, its room kept between frames
};

struct LocalTrack {
  OwnedHandle track;
  OwnedHandle publication;
  std::string sid;
};

// Creates the local audio track `name` on the source and publishes it with the microphone source.
Result<LocalTrack> publish_audio_track(Room& room, const AudioSource& source, const std::string& name);

// Decoded 48 kHz mono frames of 10 ms of one remote audio track (16-bit samples / 32767), each handed
// to the sink on the library's thread as it arrives, in order: no thread of ours wakes a hundred
// times a second to pass them on. The sink is let go when the stream ends or is released; once the
// stream is released it is not called again.
class AudioStream {
 public:
  using FrameSink = std::function<void(std::span<const float>)>;
  static Result<std::unique_ptr<AudioStream>> open(std::shared_ptr<FfiClient> client, FfiHandleId track_handle,
                                                   FrameSink sink);
  ~AudioStream();

 private:
  struct Delivery {
    std::mutex mutex;
    FrameSink sink;
    std::vector<float> samples;  // the converted frame, its room kept from frame to frame
  };
  std::shared_ptr<FfiClient> client_;
  OwnedHandle stream_;
  std::uint64_t listener_ = 0;
  std::shared_ptr<Delivery> delivery_ = std::make_shared<Delivery>();
};

}  // namespace lk
