// The call's video against an independent LiveKit client (tests/sfu's rtc-node peer) through the
// loopback SFU, inside the media tests' network namespace, with end-to-end frame keys both ways.
// The peer's VP8 camera shows four coloured quadrants, and Tovren's remote frame of it must show
// them, and go while the camera is muted or withdrawn; Tovren publishes generated quadrant patterns as "camera" and "screenshare" in H.264, and the peer's
// own decoding of them must show their colours, also when the local key has been rotated before;
// withdrawing either ends the track on the peer's side. A camera publication that outlives its caller's wait, and one displaced by a second
// publication, leave no track published.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "call/camera_worker.h"
#include "call/voice_session.h"
#include "call_focus.h"
#include "mx/primitives/primitives.h"
#include "network_namespace.h"
#include "rtc_peer.h"
#include "support.h"

using namespace tovren;
using namespace tovren::testing;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

// Tovren's own patterns, told apart from the peer's and from each other.
constexpr Quadrants camera_pattern{{{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}}};
constexpr Quadrants screen_pattern{{{0, 0, 255}, {255, 255, 0}, {0, 0, 0}, {255, 0, 255}}};

video::RgbaFrame quadrant_frame(std::uint32_t width, std::uint32_t height, const Quadrants& colours) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto& c = colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      auto* p = pixels->data() + (std::size_t{y} * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(c[0]);
      p[1] = static_cast<std::uint8_t>(c[1]);
      p[2] = static_cast<std::uint8_t>(c[2]);
      p[3] = 255;
    }
  }
  return {pixels, width, height};
}

// A generated picture source: the pattern 30 times a second, once `release` lets the first frame
// go (at once unless held), until it is closed.
class PatternFrames : public VideoFrameSource {
 public:
  PatternFrames(const Quadrants& colours, bool held = false) : frame_(quadrant_frame(320, 240, colours)), released_(!held) {}

  Next next_frame(steady::time_point deadline) override {
    steady::time_point due;
    {
      std::unique_lock lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait_until(lock, deadline, [&] { return released_ || closed_; });
      --waiting_;
      if (closed_) return {Next::Kind::Ended, {}};
      if (!released_) return {Next::Kind::TimedOut, {}};
      next_at_ = std::max(next_at_ + 33ms, steady::now());
      due = next_at_;
    }
    if (due > deadline) {
      std::this_thread::sleep_until(deadline);
      return {Next::Kind::TimedOut, {}};
    }
    std::this_thread::sleep_until(due);
    ++frames_given_;
    return {Next::Kind::Frame, frame_};
  }
  int frames_given() const { return frames_given_.load(); }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // Waits until `count` readers wait for a frame at once.
  bool wait_for_readers(int count, std::chrono::milliseconds limit = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiting_ >= count; });
  }

 private:
  video::RgbaFrame frame_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_;
  bool closed_ = false;
  int waiting_ = 0;
  std::atomic<int> frames_given_{0};
  steady::time_point next_at_ = steady::now();
};

// The average colour, as R, G, B, of the middle of each quarter of a B, G, R, A frame.
Quadrants quadrant_colours(const RemoteVideoFrame& frame) {
  Quadrants out{};
  const std::uint32_t w = frame.width, h = frame.height;
  for (int q = 0; q < 4; ++q) {
    const std::uint32_t x0 = (q % 2) * w / 2 + w / 8, x1 = (q % 2) * w / 2 + 3 * w / 8;
    const std::uint32_t y0 = (q / 2) * h / 2 + h / 8, y1 = (q / 2) * h / 2 + 3 * h / 8;
    long sum[3] = {0, 0, 0};
    long n = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        const auto* p = frame.pixels->data() + (std::size_t{y} * w + x) * 4;
        sum[0] += p[2];
        sum[1] += p[1];
        sum[2] += p[0];
        ++n;
      }
    }
    for (int c = 0; c < 3; ++c) out[q][c] = static_cast<int>(sum[c] / std::max(1L, n));
  }
  return out;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 60s) {
  const auto until = steady::now() + limit;
  while (steady::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

class CallVideoSfu : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVREN_REQUIRE_NETWORK_NAMESPACE();
    mx_test::ensure_app();  // the media worker's time limit is a Qt timer
    focus = std::make_unique<CallFocus>();
    const std::string room = "!video:localhost";
    FocusGrant grant{focus->sfu_url(), focus->access_token(tovren_id, room), "@tovren:localhost", "TOVRENDEV", true};
    auto connected = VoiceSession::connect(grant, nullptr, nullptr);
    ASSERT_TRUE(connected) << connected.error().full_text();
    session = *connected;
    const std::string peer_key = base64_padded(mx::crypto::random_bytes(16));
    peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus->sfu_url(), focus->access_token(peer_id, room), 440, true,
                                                    {{peer_id, peer_key}, {tovren_id, session->current_local_media_key().key_base64}}});
    ASSERT_TRUE(peer->wait_joined()) << "the peer did not join";
    const nlohmann::json key_event = {{"keys", {{"index", 0}, {"key", peer_key}}}, {"member", {{"claimed_device_id", "PEERDEV"}}}};
    ASSERT_TRUE(session->apply_media_key("@peer:localhost", "PEERDEV", key_event));
  }

  void TearDown() override {
    // A failure shows what the peer and the SFU reported.
    if (HasFailure() && peer) {
      for (const auto& r : peer->reports().reports()) std::fprintf(stderr, "peer: %s\n", r.dump().substr(0, 300).c_str());
      for (const auto& r : focus->reports().reports()) std::fprintf(stderr, "sfu: %s\n", r.dump().substr(0, 300).c_str());
    }
    if (session) session->close();
    peer.reset();
    focus.reset();
  }

  // Waits until the peer sees Tovren's track `name` showing `colours`.
  std::optional<Seen> peer_sees(const std::string& name, const Quadrants& colours) {
    return peer->wait_seen(tovren_id, name, [&](const Seen& seen) { return shows_colours(seen.quadrants, colours); });
  }

  const std::string tovren_id = "@tovren:localhost:TOVRENDEV";
  const std::string peer_id = "@peer:localhost:PEERDEV";
  std::unique_ptr<CallFocus> focus;
  std::shared_ptr<VoiceSession> session;
  std::unique_ptr<RtcPeer> peer;
};

TEST_F(CallVideoSfu, ThePeersCameraShowsItsColoursInTovrensRemoteFrames) {
  peer->camera(true);
  std::optional<Quadrants> last;
  EXPECT_TRUE(eventually([&] {
    auto frame = session->remote_camera_frame(peer_id);
    if (!frame) return false;
    last = quadrant_colours(*frame);
    return frame->width == 320 && frame->height == 240 && frame->pixels->size() == 320u * 240 * 4 &&
           shows_colours(*last, peer_camera_colours);
  })) << "no remote camera frame with the peer's colours"
      << (last ? ": top-left " + std::to_string((*last)[0][0]) + "," + std::to_string((*last)[0][1]) + "," + std::to_string((*last)[0][2]) : "");
  EXPECT_EQ(session->remote_camera_identities(), std::vector<std::string>{peer_id});
  EXPECT_TRUE(session->remote_screen_share_identities().empty());
  EXPECT_FALSE(session->remote_screen_share_frame(peer_id));

  // Muted, the camera's frame goes at once and none is kept while it stays muted; unmuted, the
  // running receiver's frames are kept again.
  peer->mute_camera(true);
  EXPECT_TRUE(eventually([&] { return !session->remote_camera_frame(peer_id); })) << "the muted camera's frame is still kept";
  EXPECT_TRUE(session->remote_camera_identities().empty());
  peer->mute_camera(false);
  EXPECT_TRUE(eventually([&] { return session->remote_camera_frame(peer_id).has_value(); })) << "no frame after the camera was unmuted";

  // The peer withdraws its camera: its frame is gone and it is no longer listed.
  peer->camera(false);
  EXPECT_TRUE(eventually([&] { return !session->remote_camera_frame(peer_id) && session->remote_camera_identities().empty(); }))
      << "the withdrawn camera's frame is still kept";
}

TEST_F(CallVideoSfu, TovrensCameraAndScreenShareArriveWithTheirColoursAndAreWithdrawn) {
  auto camera = std::make_shared<PatternFrames>(camera_pattern);
  auto screen = std::make_shared<PatternFrames>(screen_pattern);
  ASSERT_TRUE(session->spawn_camera_publication(camera));
  ASSERT_TRUE(session->publish_screen_share(screen, ShareFrameRate::Fps30));
  const auto camera_sid = session->camera_track_sid();
  const auto screen_sid = session->screen_share_track_sid();
  ASSERT_TRUE(camera_sid && screen_sid);
  EXPECT_NE(*camera_sid, *screen_sid);
  // Both go as H.264, which the SFU forwards and the peer decodes.
  EXPECT_EQ(focus->forwarded_codec(*camera_sid), "video/H264");
  EXPECT_EQ(focus->forwarded_codec(*screen_sid), "video/H264");

  auto seen_camera = peer_sees("camera", camera_pattern);
  EXPECT_TRUE(seen_camera) << "the peer did not see Tovren's camera pattern";
  if (seen_camera) {
    EXPECT_EQ(seen_camera->track, *camera_sid);
  }
  auto seen_screen = peer_sees("screenshare", screen_pattern);
  EXPECT_TRUE(seen_screen) << "the peer did not see Tovren's screen-share pattern";
  if (seen_screen) {
    EXPECT_EQ(seen_screen->track, *screen_sid);
  }

  // A second camera publication while one is published changes nothing.
  EXPECT_TRUE(session->spawn_camera_publication(std::make_shared<PatternFrames>(screen_pattern)));
  EXPECT_EQ(session->camera_track_sid(), camera_sid);

  session->unpublish_camera();
  EXPECT_FALSE(session->camera_track_sid());
  EXPECT_TRUE(peer->wait_track_event("track_unpublished", tovren_id, *camera_sid)) << "the camera stayed published";
  session->unpublish_screen_share();
  EXPECT_FALSE(session->screen_share_track_sid());
  EXPECT_TRUE(peer->wait_track_event("track_unpublished", tovren_id, *screen_sid)) << "the screen share stayed published";
  // Withdrawing an empty slot does nothing.
  session->unpublish_camera();
  session->unpublish_screen_share();
}

TEST_F(CallVideoSfu, ANewCameraTrackIsEncryptedWithTheCurrentKeyIndex) {
  // After three rotations Tovren encrypts with index 3; the peer holds only that key (index 0 is
  // replaced by a wrong one), so it decodes the new camera only if the track switched to index 3.
  std::optional<matrix::MediaKey> current;
  for (int i = 0; i < 3; ++i) {
    auto rotated = session->rotate_local_media_key();
    ASSERT_TRUE(rotated) << rotated.error().full_text();
    current = *rotated;
  }
  ASSERT_EQ(current->index, 3);
  peer->set_key(tovren_id, base64_padded(mx::crypto::random_bytes(16)), 0);
  peer->set_key(tovren_id, current->key_base64, 3);
  ASSERT_TRUE(session->spawn_camera_publication(std::make_shared<PatternFrames>(camera_pattern)));
  EXPECT_TRUE(peer_sees("camera", camera_pattern)) << "the new camera track is not encrypted with key index 3";
}

// Every camera track of Tovren's that the peer saw published, in order, each withdrawn or not.
struct PeerCameras {
  std::vector<std::string> published;
  std::set<std::string> withdrawn;
};
PeerCameras cameras_seen_by(RtcPeer& peer, const std::string& identity) {
  PeerCameras out;
  for (const auto& r : peer.reports().reports()) {
    if (r.value("identity", "") != identity || r.value("name", "") != "camera") continue;
    if (r.value("event", "") == "track_published") out.published.push_back(r.value("track", ""));
    if (r.value("event", "") == "track_unpublished") out.withdrawn.insert(r.value("track", ""));
  }
  return out;
}

TEST_F(CallVideoSfu, ACameraPublishedAfterItsCallerGaveUpIsWithdrawn) {
  // The first frame comes only after the caller's wait is over; the late publication must not
  // stay in the call.
  auto late = std::make_shared<PatternFrames>(screen_pattern, true);
  auto outcome = timeline_test::run(publish_camera_on_media_worker(session, late, 500ms));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text, kMediaWorkerTimeoutText);
  late->release();
  // The late publication ran (its frame task took frames) and left the camera slot empty.
  EXPECT_TRUE(eventually([&] { return late->frames_given() >= 1 && !session->camera_track_sid(); }))
      << "the camera of a timed-out publication stayed published";

  // A publication that its caller waits for stays, and it is the only camera the peer has.
  auto waited = timeline_test::run(publish_camera_on_media_worker(session, std::make_shared<PatternFrames>(camera_pattern)));
  ASSERT_TRUE(waited) << waited.error().full_text();
  const auto kept = session->camera_track_sid();
  ASSERT_TRUE(kept);
  auto seen = peer_sees("camera", camera_pattern);
  ASSERT_TRUE(seen) << "the waited-for camera shows nothing";
  EXPECT_EQ(seen->track, *kept);
  EXPECT_TRUE(eventually([&] {
    const auto cameras = cameras_seen_by(*peer, tovren_id);
    for (const auto& sid : cameras.published) {
      if (sid != *kept && !cameras.withdrawn.contains(sid)) return false;
    }
    return !cameras.withdrawn.contains(*kept);
  })) << "the peer still has the late camera";
}

TEST_F(CallVideoSfu, ADisplacedCameraTrackIsWithdrawn) {
  // Two publications both find the slot empty; the first is stored and sends, then the second
  // arrives and takes the slot. The first one's track must not stay published without frames.
  auto first_source = std::make_shared<PatternFrames>(camera_pattern, true);
  auto second_source = std::make_shared<PatternFrames>(screen_pattern, true);
  std::optional<Status> first, second;
  std::thread a([&] { first = session->spawn_camera_publication(first_source); });
  std::thread b([&] { second = session->spawn_camera_publication(second_source); });
  ASSERT_TRUE(first_source->wait_for_readers(1) && second_source->wait_for_readers(1));
  first_source->release();
  a.join();
  ASSERT_TRUE(first && *first) << first->error().full_text();
  const auto displaced = session->camera_track_sid();
  ASSERT_TRUE(displaced);
  ASSERT_TRUE(peer_sees("camera", camera_pattern)) << "the first camera shows nothing";

  second_source->release();
  b.join();
  ASSERT_TRUE(second && *second) << second->error().full_text();
  const auto kept = session->camera_track_sid();
  ASSERT_TRUE(kept);
  EXPECT_NE(*kept, *displaced);
  EXPECT_TRUE(peer->wait_track_event("track_unpublished", tovren_id, *displaced)) << "the displaced camera track stayed published";
  auto seen = peer_sees("camera", screen_pattern);
  ASSERT_TRUE(seen) << "the kept camera shows nothing";
  EXPECT_EQ(seen->track, *kept);
}

}  // namespace
