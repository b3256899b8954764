// An independent LiveKit participant (tests/sfu/peer.mjs on @livekit/rtc-node): publishes a tone
// as its microphone (and on request a VP8 camera of four coloured quadrants) and reports the level
// and frequency of what it hears and the quadrant colours of what it sees from each participant.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace tovren::testing {

struct RtcPeerOptions {
  std::string url;    // the SFU's WebSocket URL
  std::string token;  // a LiveKit access token
  double tone_hz = 440;  // 0: silence
  bool e2ee = false;     // frame encryption with per-participant keys
  struct Key {
    std::string identity;
    std::string key_base64;
  };
  std::vector<Key> keys;  // set at index 0 once joined (our own identity's key encrypts what we send)
  bool camera = false;    // publish the camera once joined
};

// The camera pattern the peer sends: top-left red, top-right green, bottom-left blue, bottom-right
// yellow, as R, G, B.
using Rgb = std::array<int, 3>;
using Quadrants = std::array<Rgb, 4>;
inline constexpr Quadrants peer_camera_colours{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};

// What the peer saw of one remote video track in its latest frame of a half second.
struct Seen {
  std::string track;  // the track's SID
  std::string name;   // "camera", "screenshare", ...
  int width = 0;
  int height = 0;
  Quadrants quadrants{};  // the average colour of the middle of each quarter
  Quadrants bars{};       // the same of four upright bars, left to right
};

// The shape of the peer's camera.
struct PeerCamera {
  int width = 320;
  int height = 240;
  bool simulcast = false;
};

// What the peer heard from one participant over half a second.
struct Heard {
  double rms_dbfs = -120;  // -120 for digital silence
  double peak_hz = 0;
  double tonal = 0;  // share of the energy around the peak: near 1 for a tone, small for noise
};

class RtcPeer {
 public:
  explicit RtcPeer(const RtcPeerOptions& options);

  // Waits for the join; false when the peer failed (its error is in reports()).
  bool wait_joined(std::chrono::milliseconds limit = std::chrono::seconds(60));
  const std::string& identity() const { return identity_; }

  void set_key(const std::string& identity, const std::string& key_base64, int index = 0);
  // Encrypts our own frames with the key at `index` from now on.
  void use_key_index(int index);
  void mute(bool muted);
  void tone(double hz);
  void leave();
  // Publishes the camera pattern, or withdraws it.
  void camera(bool on, const PeerCamera& shape = {});
  void mute_camera(bool muted);

  // Waits for a half-second report from `identity` that `match` accepts.
  std::optional<Heard> wait_heard(const std::string& identity, const std::function<bool(const Heard&)>& match,
                                  std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Waits for a half-second video report from `identity`'s track `name` that `match` accepts.
  std::optional<Seen> wait_seen(const std::string& identity, const std::string& name, const std::function<bool(const Seen&)>& match,
                                std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Waits for a report of `event` about `identity`'s track with this SID (track_unpublished, ...).
  bool wait_track_event(const std::string& event, const std::string& identity, const std::string& track_sid,
                        std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Every report from `identity` so far.
  std::vector<Heard> heard(const std::string& identity) const;
  // Waits for a report of `event` about `identity` (participant_connected, track_subscribed, ...).
  bool wait_event(const std::string& event, const std::string& identity, std::chrono::milliseconds limit = std::chrono::seconds(60));

  ReportingProcess& reports() { return *process_; }

 private:
  std::unique_ptr<ReportingProcess> process_;
  std::string identity_;
};

// The tone check of the media tests: loud enough, tonal, and within `tolerance_hz` of `hz`.
bool is_tone(const Heard& heard, double hz, double tolerance_hz = 10);
// Digital silence or close to it: nothing decoded that a listener would hear.
bool is_silence(const Heard& heard);
// Every quadrant within `tolerance` of `expected` in each channel (video coding shifts colours a
// little, and the colour conversions at both ends round).
bool shows_colours(const Quadrants& seen, const Quadrants& expected, int tolerance = 40);

}  // namespace tovren::testing
