// A call on the real audio engine: a private PulseAudio daemon (sine sources as microphones, null
// sinks as speakers), the voice session on the engine's capture broadcast and mixer, the call
// adapter applying the local audio state, and the rtc-node peer through the loopback SFU. What the
// peer hears is its own decoding of Tovren's frames; what Tovren plays is read from the speaker
// sink's monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "audio/engine.h"
#include "audio/monitor.h"
#include "call/call_media.h"
#include "call/engine_media.h"
#include "call/voice_session.h"
#include "call_focus.h"
#include "mx/primitives/primitives.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "tone.h"

using namespace tovren;
using namespace tovren::testing;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

// One daemon serves the whole suite: SetUpTestSuite makes it before the first test and
// TearDownTestSuite deletes it after the last. A source or sink that a test adds would stay for
// the next one, so the fixture unloads its modules after each test.
test::PulseServer* pulse = nullptr;

// The host prefix goes into the first field only: "voice" gives {"pulseaudio:voice", "voice"}.
DeviceChoice pulse_device(const std::string& name) { return {"pulseaudio:" + name, name}; }

MediaPreferences prefs(const std::string& microphone, const std::string& speaker) {
  MediaPreferences p;
  p.microphone = pulse_device(microphone);
  p.speaker = pulse_device(speaker);
  return p;
}

// The last second a sink's monitor played, at 48,000 Hz mono.
class SinkListener {
 public:
  // A constructor cannot return an error, so a failed step records a test failure and returns with
  // stream_ null. total_ then stays 0, and wait_for runs to its limit and returns false.
  explicit SinkListener(const std::string& sink) {
    host_ = std::move(*audio::create_audio_host(audio::HostKind::PulseAudio));
    auto device = host_->find_device(sink + ".monitor");
    EXPECT_TRUE(device) << sink;
    if (!device) return;
    auto built = host_->build_input_stream(
        *device, audio::StreamRequest{1, 48000, audio::SampleType::F32, 480},
        [this](const void* data, std::size_t n, const audio::CallbackInfo&) {
          const auto* in = static_cast<const float*>(data);
          // Guards samples_ and total_ as a pair, since wait_for derives the valid range of one
          // from the other.
          std::lock_guard lock(mutex_);
          samples_.insert(samples_.end(), in, in + n);
          // Counts on while samples_ is capped at 48,000, so wait_for can still tell new audio
          // from old once the deque is full and its size no longer changes.
          total_ += n;
          while (samples_.size() > 48'000) samples_.pop_front();
        },
        nullptr);
    EXPECT_TRUE(built);
    if (!built) return;
    stream_ = std::move(*built);
    EXPECT_TRUE(stream_->start());
  }
  // The stream's callback writes into the members below: it stops before they go.
  ~SinkListener() { stream_.reset(); }
  // Waits for half a second of fresh audio that `good` accepts.
  bool wait_for(const std::function<bool(const std::vector<float>&)>& good, std::chrono::seconds limit = 30s) {
    const auto until = steady::now() + limit;
    // Audio played before the call does not count. If total_ is 100,000 here, the first window is
    // judged once it reaches 124,000. A rejected window moves the mark to the current total, so
    // the next one shares no sample with it.
    std::uint64_t from = total();
    while (steady::now() < until) {
      std::this_thread::sleep_for(50ms);
      std::vector<float> recent;
      {
        std::lock_guard lock(mutex_);
        // This check also keeps the subtraction below in range: with 24,000 or more samples
        // counted, the deque, trimmed only above 48,000, holds at least 24,000.
        if (total_ < from + 24'000) continue;
        recent.assign(samples_.end() - 24'000, samples_.end());
        from = total_;
      }
      // Runs on the copy with the lock released, so the analysis does not hold up the stream's
      // callback.
      if (good(recent)) return true;
    }
    return false;
  }

 private:
  std::uint64_t total() {
    std::lock_guard lock(mutex_);
    return total_;
  }
  // Declared before stream_, so the host is destroyed after the stream it built.
  std::unique_ptr<audio::AudioHost> host_;
  std::unique_ptr<audio::DeviceStream> stream_;
  std::mutex mutex_;
  std::deque<float> samples_;
  std::uint64_t total_ = 0;
};

// The level check comes first because a ratio between two near-zero values means nothing. The tone
// must then be over ten times as strong as at 1.5 times its frequency: 880 is compared with 1320,
// and 440 with 660, which is the pitch of the voice2 source.
auto plays_tone(double hz) {
  return [hz](const std::vector<float>& s) {
    return test::rms(s) > 0.05 && test::goertzel(s, hz, 48000) > 10.0 * test::goertzel(s, hz * 1.5, 48000);
  };
}
// The limit lies far below the 0.05 of plays_tone, so a sound that is fading in or out satisfies
// neither and the wait goes on.
bool plays_silence(const std::vector<float>& s) { return test::rms(s) < 0.003; }

auto hears_tone(double hz) {
  return [hz](const Heard& h) { return is_tone(h, hz); };
}

// Each test gets its own engine, SFU, session and peer. Pitches tell the paths apart: voice (440)
// or voice2 (660) goes through capture and session to the peer's reports, and the peer's 880 comes
// back through the mixer to the speaker sink.
class EngineCallSfu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pulse = new test::PulseServer(); }
  static void TearDownTestSuite() {
    delete pulse;
    pulse = nullptr;
  }

  void SetUp() override {
    TOVREN_REQUIRE_NETWORK_NAMESPACE();
    ASSERT_TRUE(pulse->ready()) << pulse->log();
    // The order matters: voice becomes modules_[0], which the vanishing microphone test unloads by
    // that index.
    for (const auto& [name, hz] : {std::pair{"voice", "440"}, std::pair{"voice2", "660"}})
      modules_.push_back(load({"module-sine-source", QString("source_name=") + name, "rate=48000", QString("frequency=") + hz}));
    modules_.push_back(load({"module-null-sink", "sink_name=speakers2", "rate=48000"}));

    auto opened = audio::open_audio_engine(prefs("voice", "speakers"), true, true);
    ASSERT_TRUE(opened) << opened.error().full_text();
    // A plain pointer kept for the tests. Moving the owner into media->call_engine below does not
    // move the engine, so the pointer holds until the call media is torn down.
    engine = opened->get();
    media = new_call_media(engine->preferences);
    {
      std::lock_guard lock(media->mutex);
      media->call_engine = std::move(*opened);
    }
    adapter = std::make_unique<MediaCallAdapter>(media, [] { return true; });
    // Continuous mode sends the microphone without a key or a voice detector, so a test can expect
    // 440 at the peer from the start.
    state.voice_input_mode = VoiceInputMode::Continuous;
    adapter->apply_local_audio_state(state);

    focus = std::make_unique<CallFocus>();
    const std::string room = "!call:localhost";
    FocusGrant grant{focus->sfu_url(), focus->access_token(tovren_id, room), "@tovren:localhost", "TOVRENDEV", true};
    // The session is tied to the engine's capture and mixer, not to a device, which is what lets
    // the tests exchange the streams under a running call.
    auto connected = VoiceSession::connect(grant, std::make_shared<EngineMicrophone>(engine->capture),
                                           std::make_shared<MixerOutput>(engine->mixer));
    ASSERT_TRUE(connected) << connected.error().full_text();
    session = *connected;
    // Keys go both ways. The peer gets its own key and Tovren's when it is made, so the session
    // has to be connected first; Tovren gets the peer's key through the event below.
    const std::string peer_key = base64_padded(mx::crypto::random_bytes(16));
    peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus->sfu_url(), focus->access_token(peer_id, room), 880, true,
                                                    {{peer_id, peer_key}, {tovren_id, session->current_local_media_key().key_base64}}});
    ASSERT_TRUE(peer->wait_joined()) << "the peer did not join";
    // The claimed device must name the same device as the argument to apply_media_key, and the key
    // is the one the peer was built with.
    const nlohmann::json key_event = {{"keys", {{"index", 0}, {"key", peer_key}}}, {"member", {{"claimed_device_id", "PEERDEV"}}}};
    ASSERT_TRUE(session->apply_media_key("@peer:localhost", "PEERDEV", key_event));
  }

  // GoogleTest calls this even after SetUp stopped at a failed assertion, hence the null checks.
  // The session closes before the peer, the SFU and the engine go, and the modules are unloaded
  // last, when the engine no longer needs their devices.
  void TearDown() override {
    if (session) session->close();
    peer.reset();
    focus.reset();
    if (media) tear_down_call_media(*media);
    // Newest first. An empty id means that the load failed or that the test has already unloaded
    // the module.
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
      if (!it->empty()) pulse->pactl({"unload-module", QString::fromStdString(*it)});
  }

  // Returns what pactl prints, the id that unload-module takes later.
  std::string load(const QStringList& arguments) {
    auto id = pulse->pactl(QStringList{"load-module"} + arguments);
    EXPECT_FALSE(id.empty()) << arguments.join(' ').toStdString();
    return id;
  }
  // The state is kept between calls, so a change to one field leaves the others as earlier calls
  // set them.
  void apply(const std::function<void(LocalAudioState&)>& change) {
    change(state);
    adapter->apply_local_audio_state(state);
  }
  // Waits for a hearing report of Tovren that `match` accepts, made after this call.
  bool peer_hears(const std::function<bool(const Heard&)>& match) {
    // With 5 reports so far, indexes 0 to 5 are skipped and 6 is the first judged. The extra one
    // is the first new report, which may still cover audio from before the call.
    const auto mark = peer->reports().reports().size();
    return peer->reports().wait_for([&, index = std::size_t{0}](const nlohmann::json& r) mutable {
      // The counter stands first in the condition so that it advances for every report, including
      // those of other events and identities.
      if (index++ <= mark || r.value("event", "") != "hearing" || r.value("identity", "") != tovren_id) return false;
      return match(Heard{r.value("rms_dbfs", -120.0), r.value("peak_hz", 0.0), r.value("tonal", 0.0)});
    }, 30s).has_value();
  }
  // Switches the engine's devices in place, as the voice settings do mid-call.
  void switch_devices(const MediaPreferences& chosen, bool repair) {
    // The new streams are opened before any is installed, so a device that fails to open ends the
    // switch before the install step. The tests pass repair as true only after a device has
    // vanished.
    auto request = audio::prepare_device_switch(*engine, chosen, repair);
    ASSERT_TRUE(request);
    auto streams = audio::open_requested_streams(std::move(*request));
    ASSERT_TRUE(streams) << streams.error().full_text();
    audio::install_engine_streams(*engine, std::move(*streams));
  }

  // Both identities are user id, colon, device id, and must agree with the literals in SetUp's
  // grant and key event.
  const std::string tovren_id = "@tovren:localhost:TOVRENDEV";
  const std::string peer_id = "@peer:localhost:PEERDEV";
  std::vector<std::string> modules_;
  audio::AudioEngine* engine = nullptr;
  std::shared_ptr<CallMedia> media;
  std::unique_ptr<MediaCallAdapter> adapter;
  LocalAudioState state;
  std::unique_ptr<CallFocus> focus;
  std::shared_ptr<VoiceSession> session;
  std::unique_ptr<RtcPeer> peer;
};

TEST_F(EngineCallSfu, MuteAndDeafenActOnWhatIsSentAndHeard) {
  SinkListener speakers("speakers");
  // Both directions must work before anything is muted; otherwise the silence expected later would
  // prove nothing.
  ASSERT_TRUE(peer_hears(hears_tone(440))) << "the peer did not hear Tovren's microphone";
  ASSERT_TRUE(speakers.wait_for(plays_tone(880))) << "Tovren did not play the peer";

  apply([](auto& s) { s.muted = true; });
  EXPECT_TRUE(peer_hears(is_silence)) << "muted, the peer still hears the microphone";
  EXPECT_TRUE(speakers.wait_for(plays_tone(880))) << "muted, Tovren stopped playing the peer";
  apply([](auto& s) { s.muted = false; });
  EXPECT_TRUE(peer_hears(hears_tone(440)));

  // muted is false again by now, so the silence at the peer comes from deafening alone: it stops
  // sending as well as playing.
  apply([](auto& s) { s.deafened = true; });
  EXPECT_TRUE(peer_hears(is_silence)) << "deafened, the peer still hears the microphone";
  EXPECT_TRUE(speakers.wait_for(plays_silence)) << "deafened, Tovren still plays the peer";
  apply([](auto& s) { s.deafened = false; });
  EXPECT_TRUE(peer_hears(hears_tone(440)));
  EXPECT_TRUE(speakers.wait_for(plays_tone(880)));
  EXPECT_EQ(session->room_link_state(), RoomLinkState::Connected);
}

TEST_F(EngineCallSfu, TheTransmitGateActsOnWhatThePeerHears) {
  ASSERT_TRUE(peer_hears(hears_tone(440)));
  struct Case {
    const char* name;
    VoiceInputMode mode;
    bool held;
    bool source_muted;  // the microphone delivers silence
    bool heard;
  };
  // The expected result alternates from case to case, and the first follows the tone heard above.
  // Each case therefore needs a real change, and a gate stuck in its previous state fails.
  const Case cases[] = {
      {"push-to-talk, key up", VoiceInputMode::PushToTalk, false, false, false},
      {"push-to-talk, key held", VoiceInputMode::PushToTalk, true, false, true},
      {"push-to-talk, released again", VoiceInputMode::PushToTalk, false, false, false},
      {"voice activity, speaking", VoiceInputMode::VoiceActivity, false, false, true},
      {"voice activity, quiet", VoiceInputMode::VoiceActivity, false, true, false},
      {"voice activity, speaking again", VoiceInputMode::VoiceActivity, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Silences the source in the daemon while Tovren's own muted flag stays false, so the quiet
    // case does not pass through the mute path.
    pulse->pactl({"set-source-mute", "voice", c.source_muted ? "1" : "0"});
    apply([&](auto& s) {
      s.voice_input_mode = c.mode;
      s.push_to_talk_held = c.held;
    });
    if (c.heard) {
      EXPECT_TRUE(peer_hears(hears_tone(440)));
      EXPECT_TRUE(adapter->is_speaking());
    } else {
      EXPECT_TRUE(peer_hears(is_silence));
    }
  }
}

TEST_F(EngineCallSfu, TheDelayedMonitorPlaysTheMicrophoneWhileThePeerHearsIt) {
  ASSERT_TRUE(peer_hears(hears_tone(440)));
  // The peer's 880 has to be gone from the speakers first, so that the 440 heard there afterwards
  // can only come from the monitor.
  peer->tone(0);
  SinkListener speakers("speakers");
  ASSERT_TRUE(speakers.wait_for(plays_silence));
  ASSERT_TRUE(audio::start_mic_monitor(*engine, 300ms));
  EXPECT_TRUE(speakers.wait_for(plays_tone(440))) << "the monitor did not play the microphone";
  EXPECT_TRUE(peer_hears(hears_tone(440))) << "the peer stopped hearing Tovren while the monitor ran";
}

TEST_F(EngineCallSfu, ADeviceSwitchMidCallKeepsTheCall) {
  ASSERT_TRUE(peer_hears(hears_tone(440)));
  // Only the microphone changes here; its new pitch, 660 instead of 440, shows which source the
  // peer hears.
  switch_devices(prefs("voice2", "speakers"), false);
  EXPECT_TRUE(peer_hears(hears_tone(660))) << "the peer does not hear the new microphone";

  SinkListener second("speakers2");
  switch_devices(prefs("voice2", "speakers2"), false);
  EXPECT_TRUE(second.wait_for(plays_tone(880))) << "the peer is not played on the new speaker";
  EXPECT_TRUE(peer_hears(hears_tone(660)));
  EXPECT_EQ(adapter->current_media_problem(), std::nullopt);
  EXPECT_EQ(session->room_link_state(), RoomLinkState::Connected);
}

TEST_F(EngineCallSfu, AMicrophoneThatVanishesMidCallIsReportedAndTheCallGoesOnAfterARepair) {
  apply([](auto& s) { s.voice_input_mode = VoiceInputMode::VoiceActivity; });
  ASSERT_TRUE(peer_hears(hears_tone(440)));
  // The detector follows the microphone's blocks: under load a late block can drop the mark for a
  // moment, so wait for it rather than read it once.
  const auto speaking_by = steady::now() + 10s;
  while (!adapter->is_speaking() && steady::now() < speaking_by) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(adapter->is_speaking());
  pulse->pactl({"unload-module", QString::fromStdString(modules_[0])});
  // Cleared so that TearDown does not unload the same id again.
  modules_[0].clear();
  const auto until = steady::now() + 30s;
  while (!adapter->current_media_problem() && steady::now() < until) std::this_thread::sleep_for(20ms);
  const auto problem = adapter->current_media_problem();
  ASSERT_TRUE(problem) << "the vanished microphone was not reported";
  // Only the start and the end of the message are fixed; the reason between them is left open.
  EXPECT_TRUE(problem->starts_with("Microphone stream stopped: ")) << *problem;
  EXPECT_TRUE(problem->ends_with(". Reconnect the device or choose another microphone.")) << *problem;
  // No more blocks arrive to lower the mark and the level, so both must be reset when the stream
  // stops rather than keep their last values.
  EXPECT_FALSE(adapter->is_speaking());
  EXPECT_EQ(adapter->input_level_percent(), 0);
  EXPECT_TRUE(peer_hears(is_silence));
  EXPECT_EQ(session->room_link_state(), RoomLinkState::Connected) << "the call ended with the microphone";

  // Another microphone chosen: the same call carries it.
  switch_devices(prefs("voice2", "speakers"), true);
  // Read without waiting: the problem must be gone by the time the switch returns.
  EXPECT_EQ(adapter->current_media_problem(), std::nullopt);
  EXPECT_TRUE(peer_hears(hears_tone(660))) << "the call did not recover on the other microphone";
}

TEST_F(EngineCallSfu, ASpeakerThatVanishesMidCallIsReportedWhileThePeerKeepsHearingTovren) {
  // A sink of this test's own, so that its loss leaves "speakers" in place for the repair.
  const auto sink = load({"module-null-sink", "sink_name=headphones", "rate=48000"});
  switch_devices(prefs("voice", "headphones"), false);
  ASSERT_TRUE(peer_hears(hears_tone(440)));
  pulse->pactl({"unload-module", QString::fromStdString(sink)});
  const auto until = steady::now() + 30s;
  while (!adapter->current_media_problem() && steady::now() < until) std::this_thread::sleep_for(20ms);
  const auto problem = adapter->current_media_problem();
  ASSERT_TRUE(problem) << "the vanished speaker was not reported";
  EXPECT_TRUE(problem->starts_with("Speaker stream stopped: ")) << *problem;
  EXPECT_TRUE(problem->ends_with(". Reconnect the device or choose another output.")) << *problem;
  // Capture and playback fail separately: losing the speaker must not stop what is sent.
  EXPECT_TRUE(peer_hears(hears_tone(440))) << "the microphone stopped with the speaker";
  EXPECT_EQ(session->room_link_state(), RoomLinkState::Connected);

  SinkListener speakers("speakers");
  switch_devices(prefs("voice", "speakers"), true);
  EXPECT_EQ(adapter->current_media_problem(), std::nullopt);
  EXPECT_TRUE(speakers.wait_for(plays_tone(880))) << "the peer is not played after the repair";
}

// Closing the session on the running engine leaves the room: the peer sees Tovren go while the
// engine keeps capturing and playing.
TEST_F(EngineCallSfu, ClosingTheSessionLeavesTheRoomWhileTheEngineRuns) {
  ASSERT_TRUE(peer_hears(hears_tone(440)));
  SinkListener speakers("speakers");
  ASSERT_TRUE(speakers.wait_for(plays_tone(880)));
  // TearDown closes the session once more, so close has to bear a second call.
  session->close();
  EXPECT_EQ(session->room_link_state(), RoomLinkState::Closed);
  EXPECT_TRUE(peer->wait_event("participant_disconnected", tovren_id, 30s)) << "the peer still sees Tovren in the room";
}

}  // namespace
