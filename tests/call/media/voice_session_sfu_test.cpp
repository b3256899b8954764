// Tovren's voice session against an independent LiveKit client (tests/sfu's rtc-node peer) through
// the loopback SFU, inside the media tests' network namespace, with end-to-end frame keys. Tovren's
// grant comes from the focus authorisation service through its own focus request (OpenID token
// checked with the test homeserver). A 440 Hz tone each way, generated on one side and decoded and
// measured on the other; a rotated key takes effect on what is sent; the microphone's muted frames
// go out as silence on a muted track and a muted remote track leaves the list; a wrong key gives
// silence; the SFU going away shows the session reconnecting, then ends it as lost, and closing it
// returns; a call left with the peer still in it leaves no handle of livekit-ffi behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "call/voice_session.h"
#include "call_focus.h"
#include "livekit/ffi_client.h"
#include "livekit/room.h"
#include "matrix/calls/focus_authorization.h"
#include "mx/primitives/primitives.h"
#include "network_namespace.h"
#include "rtc_peer.h"
#include "support.h"
#include "tone.h"

using namespace tovren;
using namespace tovren::testing;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

constexpr double tau = 6.283185307179586;

// A microphone that delivers a generated tone in 10 ms blocks at the pace of the clock, from a
// capture thread of its own, until closed.
class ToneMicrophone : public MicrophoneInput {
 public:
  explicit ToneMicrophone(double hz) : hz_(hz) {}
  ~ToneMicrophone() override { close(); }
  void start(BlockSink sink) override {
    {
      std::lock_guard lock(mutex_);
      sink_ = std::move(sink);
    }
    if (!capture_.joinable()) capture_ = std::thread([this] { run(); });
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    sink_ = nullptr;
  }
  bool transmit(std::span<const float>) override { return transmitting.load(); }
  void close() {
    closed_.store(true);
    if (capture_.joinable()) capture_.join();
  }
  std::atomic<bool> transmitting{true};

 private:
  void run() {
    auto next_at = std::chrono::steady_clock::now();
    std::vector<float> block(480);
    while (!closed_.load()) {
      next_at += 10ms;
      std::this_thread::sleep_until(next_at);
      for (float& s : block) {
        s = static_cast<float>(0.3 * std::sin(phase_));
        phase_ = std::fmod(phase_ + tau * hz_ / 48'000.0, tau);
      }
      std::lock_guard lock(mutex_);
      if (sink_) sink_(block);
    }
  }
  double hz_;
  double phase_ = 0;
  std::atomic<bool> closed_{false};
  std::mutex mutex_;
  BlockSink sink_;
  std::thread capture_;
};

// The output: the decoded samples of every remote participant, newest last (10 s kept).
class RecordingOutput : public RemoteAudioOutput {
 public:
  struct Heard {
    std::mutex mutex;
    std::deque<float> samples;
    std::uint64_t total = 0;
  };
  class Recorder : public Playback {
   public:
    explicit Recorder(std::shared_ptr<Heard> heard) : heard_(std::move(heard)) {}
    void queue(std::span<const float> samples) override {
      std::lock_guard lock(heard_->mutex);
      heard_->samples.insert(heard_->samples.end(), samples.begin(), samples.end());
      heard_->total += samples.size();
      while (heard_->samples.size() > 480'000) heard_->samples.pop_front();
    }

   private:
    std::shared_ptr<Heard> heard_;
  };
  std::unique_ptr<Playback> open_playback(const std::string&) override { return std::make_unique<Recorder>(heard); }

  // The last `count` samples once at least that many arrived after `after_total`.
  std::optional<std::vector<float>> latest(std::size_t count, std::uint64_t after_total) {
    std::lock_guard lock(heard->mutex);
    if (heard->total < after_total + count || heard->samples.size() < count) return std::nullopt;
    return std::vector<float>(heard->samples.end() - static_cast<std::ptrdiff_t>(count), heard->samples.end());
  }
  std::uint64_t total() {
    std::lock_guard lock(heard->mutex);
    return heard->total;
  }
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

// Waits until the recent decoded audio satisfies `good` (checking every half second of new audio).
bool wait_for_heard(RecordingOutput& out, const std::function<bool(const std::vector<float>&)>& good,
                    std::chrono::milliseconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::uint64_t from = out.total();
  while (std::chrono::steady_clock::now() < until) {
    if (auto recent = out.latest(24'000, from)) {
      if (good(*recent)) return true;
      from = out.total();
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool heard_tone(const std::vector<float>& s) { return ::test::rms(s) > 0.05 && std::abs(::test::peak_hz(s, 48000) - 440) <= 10; }
bool heard_silence(const std::vector<float>& s) { return ::test::rms(s) < 0.003; }

// A peer's hearing report about `identity` that arrives after the first `mark` reports.
std::optional<Heard> heard_after(RtcPeer& peer, std::size_t mark, const std::string& identity, const std::function<bool(const Heard&)>& match) {
  auto report = peer.reports().wait_for([&, index = std::size_t{0}](const json& r) mutable {
    if (index++ < mark) return false;
    if (r.value("event", "") != "hearing" || r.value("identity", "") != identity) return false;
    return match(Heard{r.value("rms_dbfs", -120.0), r.value("peak_hz", 0.0), r.value("tonal", 0.0)});
  });
  if (!report) return std::nullopt;
  return Heard{report->value("rms_dbfs", -120.0), report->value("peak_hz", 0.0), report->value("tonal", 0.0)};
}

class VoiceSessionSfu : public timeline_test::TwoUsersInARoom {
 protected:
  void SetUp() override {
    TOVREN_REQUIRE_NETWORK_NAMESPACE();
    timeline_test::TwoUsersInARoom::SetUp();
    focus = std::make_unique<CallFocus>(hs);
    focus->trust_certificate_in_qt();
    focus->advertise_on(hs);
  }
  // Tovren's voice session in the room's call, granted by the focus service.
  Result<std::shared_ptr<VoiceSession>> connect_tovren(std::shared_ptr<ToneMicrophone> microphone,
                                                       std::shared_ptr<RecordingOutput> output, bool encrypted) {
    auto granted = timeline_test::run(matrix::authorize_matrixrtc(a, room_id));
    if (!granted) return std::unexpected(granted.error());
    FocusGrant grant{granted->livekit_url, granted->jwt, granted->user_id, granted->device_id, encrypted};
    return VoiceSession::connect(grant, std::move(microphone), std::move(output));
  }
  // A plain call joined after the peer, heard both ways, then left.
  void leave_a_call_the_peer_was_in_first();
  std::unique_ptr<CallFocus> focus;
};

TEST_F(VoiceSessionSfu, ATwoPartyCallWithFrameKeys) {
  auto microphone = std::make_shared<ToneMicrophone>(440);
  auto output = std::make_shared<RecordingOutput>();
  auto session = connect_tovren(microphone, output, /*encrypted=*/true);
  ASSERT_TRUE(session) << session.error().full_text();
  EXPECT_EQ((*session)->room_link_state(), RoomLinkState::Connected);
  const std::string tovren_id = (*session)->own_identity();
  EXPECT_EQ(tovren_id, alice.user_id + ":" + alice.device_id);

  // The peer knows Tovren's key as a media-key event would carry it, and Tovren the peer's.
  const std::string peer_key = base64_padded(mx::crypto::random_bytes(16));
  const std::string peer_id = "@peer:localhost:PEERDEV";
  RtcPeer peer({focus->sfu_url(), focus->access_token(peer_id, room_id), 440, true,
                {{peer_id, peer_key}, {tovren_id, (*session)->current_local_media_key().key_base64}}});
  ASSERT_TRUE(peer.wait_joined()) << "the peer did not join";
  const json peer_key_event = {{"keys", {{"index", 0}, {"key", peer_key}}}, {"member", {{"claimed_device_id", "PEERDEV"}}}};
  ASSERT_TRUE((*session)->apply_media_key("@peer:localhost", "PEERDEV", peer_key_event));

  // Each side decodes the other's tone: level and frequency.
  EXPECT_TRUE(wait_for_heard(*output, heard_tone)) << "Tovren did not hear the peer's 440 Hz tone";
  EXPECT_TRUE(peer.wait_heard(tovren_id, [](const Heard& h) { return is_tone(h, 440); })) << "the peer did not hear Tovren's tone";
  EXPECT_EQ((*session)->remote_audio_tracks().count(peer_id), 1u);

  // A rotated key takes effect on what Tovren sends: the peer, without the new key, hears silence
  // until it has it at the new index, then the tone again.
  auto mark = peer.reports().reports().size();
  auto rotated = (*session)->rotate_local_media_key();
  ASSERT_TRUE(rotated) << rotated.error().full_text();
  EXPECT_EQ(rotated->index, 1);
  EXPECT_TRUE(heard_after(peer, mark, tovren_id, is_silence)) << "the rotated key did not reach the frame cryptor";
  mark = peer.reports().reports().size();
  peer.set_key(tovren_id, rotated->key_base64, rotated->index);
  EXPECT_TRUE(heard_after(peer, mark, tovren_id, [](const Heard& h) { return is_tone(h, 440); })) << "no tone with the rotated key";

  // Frames that are not to be heard go out as silence on a muted track.
  mark = peer.reports().reports().size();
  microphone->transmitting = false;
  EXPECT_TRUE(peer.wait_event("track_muted", tovren_id)) << "the microphone track was not muted";
  EXPECT_TRUE(heard_after(peer, mark, tovren_id, is_silence));
  microphone->transmitting = true;
  EXPECT_TRUE(peer.wait_event("track_unmuted", tovren_id)) << "the microphone track was not unmuted";

  // The peer mutes: its track leaves the remote audio tracks, and comes back when it unmutes.
  auto wait_tracks = [&](bool present) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      if (((*session)->remote_audio_tracks().count(peer_id) == 1) == present) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  peer.mute(true);
  EXPECT_TRUE(wait_tracks(false)) << "the peer's muted track is still listed";
  peer.mute(false);
  EXPECT_TRUE(wait_tracks(true)) << "the peer's unmuted track is not listed";

  // A wrong key for the peer: its frames no longer decrypt, and what Tovren plays is silence.
  const json wrong = {{"keys", {{"index", 0}, {"key", base64_padded(mx::crypto::random_bytes(16))}}}, {"device_id", "PEERDEV"}};
  ASSERT_TRUE((*session)->apply_media_key("@peer:localhost", "PEERDEV", wrong));
  EXPECT_TRUE(wait_for_heard(*output, heard_silence)) << "a wrong key did not give silence";

  // The SFU goes away: the session says it is reconnecting while livekit-ffi retries, then finds
  // its room closed, and closing it returns.
  focus->kill();
  const auto gone = std::chrono::steady_clock::now();
  const auto until = std::chrono::steady_clock::now() + 120s;
  std::optional<std::chrono::steady_clock::duration> reconnecting_after;
  while (!(*session)->connection_lost() && std::chrono::steady_clock::now() < until) {
    if (!reconnecting_after && (*session)->room_link_state() == RoomLinkState::Reconnecting)
      reconnecting_after = std::chrono::steady_clock::now() - gone;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE((*session)->connection_lost()) << "the session did not notice the SFU closing";
  ASSERT_TRUE(reconnecting_after.has_value()) << "the session never said it was reconnecting";
  std::printf("reconnecting %lld ms after the SFU died, closed %lld ms after\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(*reconnecting_after).count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone).count()));
  microphone->close();
  (*session)->close();
  EXPECT_EQ((*session)->room_link_state(), RoomLinkState::Closed);
}

// Closing the session leaves the room: the peer sees Tovren go while it stays itself, and a
// second close returns at once.
TEST_F(VoiceSessionSfu, ClosingTheSessionLeavesTheRoomForThePeer) {
  auto microphone = std::make_shared<ToneMicrophone>(440);
  auto output = std::make_shared<RecordingOutput>();
  auto session = connect_tovren(microphone, output, /*encrypted=*/true);
  ASSERT_TRUE(session) << session.error().full_text();
  const std::string tovren_id = (*session)->own_identity();
  const std::string peer_key = base64_padded(mx::crypto::random_bytes(16));
  const std::string peer_id = "@peer:localhost:PEERDEV";
  RtcPeer peer({focus->sfu_url(), focus->access_token(peer_id, room_id), 440, true,
                {{peer_id, peer_key}, {tovren_id, (*session)->current_local_media_key().key_base64}}});
  ASSERT_TRUE(peer.wait_joined()) << "the peer did not join";
  const json peer_key_event = {{"keys", {{"index", 0}, {"key", peer_key}}}, {"member", {{"claimed_device_id", "PEERDEV"}}}};
  ASSERT_TRUE((*session)->apply_media_key("@peer:localhost", "PEERDEV", peer_key_event));
  ASSERT_TRUE(peer.wait_heard(tovren_id, [](const Heard& h) { return is_tone(h, 440); })) << "the peer did not hear Tovren";
  ASSERT_TRUE(wait_for_heard(*output, heard_tone)) << "Tovren did not hear the peer";

  // The microphone keeps delivering: closing must not wait for the capture to end.
  (*session)->close();
  EXPECT_EQ((*session)->room_link_state(), RoomLinkState::Closed);
  EXPECT_TRUE(peer.wait_event("participant_disconnected", tovren_id, 30s)) << "the peer still sees Tovren in the room";
  (*session)->close();
  microphone->close();
}

// The same when the peer was in the room first and the room is not encrypted, as in a voice
// channel somebody is already talking in.
void VoiceSessionSfu::leave_a_call_the_peer_was_in_first() {
  const std::string peer_id = "@peer:localhost:PEERDEV";
  RtcPeer peer({focus->sfu_url(), focus->access_token(peer_id, room_id), 440, false});
  ASSERT_TRUE(peer.wait_joined()) << "the peer did not join";
  auto microphone = std::make_shared<ToneMicrophone>(440);
  auto output = std::make_shared<RecordingOutput>();
  auto session = connect_tovren(microphone, output, /*encrypted=*/false);
  ASSERT_TRUE(session) << session.error().full_text();
  const std::string tovren_id = (*session)->own_identity();
  ASSERT_TRUE(peer.wait_heard(tovren_id, [](const Heard& h) { return is_tone(h, 440); })) << "the peer did not hear Tovren";
  ASSERT_TRUE(wait_for_heard(*output, heard_tone)) << "Tovren did not hear the peer";
  (*session)->close();
  EXPECT_TRUE(peer.wait_event("participant_disconnected", tovren_id, 30s)) << "the peer still sees Tovren in the room";
  microphone->close();
}

TEST_F(VoiceSessionSfu, ClosingTheSessionLeavesARoomThePeerWasInFirst) { leave_a_call_the_peer_was_in_first(); }

// Every handle livekit-ffi gave out during a call (the room, the participants, the publications and
// tracks, the sources and streams, each decoded frame) is released once the call is left, the peer
// still talking in it. The library numbers its handles in order, so a source made afterwards bounds
// them: none below it may still be held (dropping one that is gone answers false).
TEST_F(VoiceSessionSfu, LeavingTheCallReleasesEveryHandleOfTheLibrary) {
  leave_a_call_the_peer_was_in_first();
  if (HasFatalFailure()) return;

  auto client = lk::FfiClient::shared();
  ASSERT_TRUE(client) << client.error().full_text();
  auto bound = lk::AudioSource::create(*client);
  ASSERT_TRUE(bound) << bound.error().full_text();
  std::string held;
  for (lk::FfiHandleId id = 1; id < (*bound)->handle_id(); ++id) {
    if ((*client)->drop_handle(id)) held += " " + std::to_string(id);
  }
  EXPECT_EQ(held, "") << "handles still held after the call";
}

}  // namespace
