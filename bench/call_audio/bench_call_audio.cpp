// A two-party call through Tovren's media layer on the real audio engine, set up as the program's
// call adapter sets it up (the call media, the engine's microphone and mixer output, the local
// audio state applied through the media adapter): a private PulseAudio daemon (null sinks), the
// loopback SFU and tests/sfu's rtc-node peer, all in the media tests' network namespace, with frame
// keys as a MatrixRTC call has them.
//
// Mouth to ear (the peer to Tovren's speaker): the peer publishes 880 Hz tone bursts from silence
// and reports when each burst's first sample is due (CLOCK_MONOTONIC); Tovren's session decodes it
// into the engine's mixer, which plays on the "speakers" null sink; the bench reads that sink's
// monitor and takes the first sample louder than a threshold after the onset, timed by the capture
// stream's own timestamps. p50 and p99 over 50 onsets; also the time to the decoded sample's arrival
// at the mixer (the peer, the SFU, libwebrtc's jitter buffer and decoder, livekit-ffi's stream), the
// mixer's queue depth then, how far into its 10 ms frame the loud sample lay, and the time from its
// place in the mixer's queue to the ear (the queue, the speaker stream and the sink).
//
// Send path (Tovren's microphone to the peer): Tovren's microphone is the monitor of the "mouth"
// null sink, into which the bench plays 880 Hz bursts from silence; the mouth is the capture time
// of the burst's first loud sample on that source (read by a recorder of its own), the ear the
// arrival of the peer's decoded frame that holds it (the peer's loud_onset report). Beside it, in
// the same run and interleaved onset by onset, the same path between two rtc-node peers in a room
// of their own on the same SFU with frame encryption: from the first sample the sending peer
// captures to the receiving peer's decoded frame, measured by the same receiving code. Where the
// send path's time goes: from the mouth to the processed block's arrival at the call's feed (the
// capture buffer, the 10 ms framing and the processor), the feed's hand-over to livekit-ffi, and
// from the feed to the peer's decoded frame.
//
// CPU: every thread of this process (its own CPU clock) per second of wall clock while the call
// runs both ways (the mouth plays a steady tone into Tovren's microphone through the open gate and
// the peer's tone plays), by thread name, with how often each thread wakes; Tovren's own threads
// summed; the bench's own helpers ("bench-*") left out of the process figure. The daemon, the SFU and the peers are other processes
// and are not counted.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "call_audio_bench.h"
#include "audio/engine.h"
#include "call/call_media.h"
#include "call/engine_media.h"
#include "call/voice_session.h"
#include "call_focus.h"
#include "mx/primitives/primitives.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"

using namespace tovren;
using namespace tovren::testing;
using namespace tovren::bench::call_audio;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

class WatchedOutput : public RemoteAudioOutput {
 public:
  explicit WatchedOutput(audio::MixerHandle mixer) : mixer_(mixer), inner_(std::move(mixer)) {}
  std::unique_ptr<Playback> open_playback(const std::string& identity) override {
    return std::make_unique<Watched>(*this, inner_.open_playback(identity));
  }
  void arm(steady::time_point after) {
    std::lock_guard lock(mutex_);
    armed_after_ = after;
    decoded_at_.reset();
  }
  struct Decoded {
    steady::time_point at;
    std::size_t depth;       // samples the mixer held
    std::size_t into_frame;  // where in its frame the loud sample lay
  };
  std::optional<Decoded> decoded() {
    std::lock_guard lock(mutex_);
    if (!decoded_at_) return std::nullopt;
    return Decoded{*decoded_at_, depth_, into_frame_};
  }

 private:
  class Watched : public Playback {
   public:
    Watched(WatchedOutput& owner, std::unique_ptr<Playback> inner) : owner_(owner), inner_(std::move(inner)) {}
    void queue(std::span<const float> samples) override {
      std::size_t held = 0;
      {
        std::lock_guard lock(owner_.mixer_.mixer->mutex);
        for (const auto& [id, q] : owner_.mixer_.mixer->state.streams) held += q.size();
      }
      const auto loud = std::find_if(samples.begin(), samples.end(), [](float v) { return std::abs(v) > kThreshold; });
      if (loud != samples.end()) {
        const auto now = steady::now();
        std::lock_guard lock(owner_.mutex_);
        if (!owner_.decoded_at_ && now >= owner_.armed_after_)
          owner_.decoded_at_ = now, owner_.depth_ = held, owner_.into_frame_ = std::size_t(loud - samples.begin());
      }
      inner_->queue(samples);
    }

   private:
    WatchedOutput& owner_;
    std::unique_ptr<Playback> inner_;
  };
  audio::MixerHandle mixer_;
  MixerOutput inner_;
  std::mutex mutex_;
  steady::time_point armed_after_ = steady::time_point::max();
  std::optional<steady::time_point> decoded_at_;
  std::size_t depth_ = 0;
  std::size_t into_frame_ = 0;
};
// Tovren's microphone, watched on its way to the call: when the first loud processed sample after
// the arm reaches the call's feed (the capture buffer, the 10 ms framing and the processor behind
// it), how far before the end of its block it lay, and how long the feed took with that block (the
// hand-over of its frames to livekit-ffi).
class WatchedMicrophone : public MicrophoneInput {
 public:
  explicit WatchedMicrophone(std::shared_ptr<MicrophoneInput> inner) : inner_(std::move(inner)) {}
  void start(BlockSink sink) override {
    inner_->start([this, sink = std::move(sink)](std::span<const float> block) {
      const auto reached = steady::now();
      sink(block);
      const auto handed = steady::now();
      const auto loud = std::find_if(block.begin(), block.end(), [](float v) { return std::abs(v) > kThreshold; });
      if (loud == block.end()) return;
      std::lock_guard lock(mutex_);
      if (reached_ || reached < armed_after_) return;
      reached_ = Reached{reached, double(block.end() - loud) / 48.0, ms_between(reached, handed)};
    });
  }
  void stop() override { inner_->stop(); }
  bool transmit(std::span<const float> frame) override { return inner_->transmit(frame); }
  void arm(steady::time_point after) {
    std::lock_guard lock(mutex_);
    armed_after_ = after;
    reached_.reset();
  }
  struct Reached {
    steady::time_point at;
    double before_end_ms;  // the loud sample's place from the end of its block
    double hand_off_ms;    // the feed's time with the block
  };
  std::optional<Reached> reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }

 private:
  std::shared_ptr<MicrophoneInput> inner_;
  std::mutex mutex_;
  steady::time_point armed_after_ = steady::time_point::max();
  std::optional<Reached> reached_;
};

std::string peer_key() { return base64_padded(mx::crypto::random_bytes(16)); }

void BM_CallAudio(benchmark::State& state) {
  for (auto _ : state) {
    test::PulseServer pulse;
    if (!pulse.ready()) return state.SkipWithError(("no PulseAudio daemon: " + pulse.log()).c_str());
    // The microphone: a null sink's monitor, which hands out 10 ms fragments as a sound card's
    // source does.
    pulse.pactl({"load-module", "module-null-sink", "sink_name=mouth", "rate=48000", "channels=1",
                 "sink_properties=device.description=Mouth"});
    Mouth mouth("mouth");
    if (!mouth.ok()) return state.SkipWithError("could not play into the mouth sink");
    CallFocus focus;
    const std::string room = "!bench:localhost";

    // The idle baseline: this process with the daemon and the SFU running, no media yet.
    const double idle_cpu0 = cpu_seconds();
    const auto idle_t0 = steady::now();
    std::this_thread::sleep_for(3s);
    const double idle_rate = (cpu_seconds() - idle_cpu0) / std::chrono::duration<double>(steady::now() - idle_t0).count();

    // The call media as the call adapter builds them: the engine opened for a call, its microphone
    // and mixer output, the local audio state (continuous transmission) applied by the media adapter.
    MediaPreferences prefs;
    prefs.microphone = DeviceChoice{"pulseaudio:mouth.monitor", "Mouth"};
    prefs.speaker = DeviceChoice{"pulseaudio:speakers", "Speakers"};
    auto media = std::make_shared<CallMedia>();
    media->media_preferences = prefs;
    MediaCallAdapter adapter(media, [] { return true; });
    auto engine = audio::open_audio_engine(prefs, true, false);
    if (!engine) return state.SkipWithError(engine.error().full_text().c_str());
    std::shared_ptr<WatchedMicrophone> microphone;
    std::shared_ptr<WatchedOutput> output;
    audio::AudioEngine* call_engine = nullptr;
    {
      std::lock_guard lock(media->mutex);
      media->call_engine = std::move(*engine);
      call_engine = media->call_engine.get();
      microphone = std::make_shared<WatchedMicrophone>(std::make_shared<EngineMicrophone>(call_engine->capture));
      output = std::make_shared<WatchedOutput>(call_engine->mixer);
    }
    LocalAudioState local_audio;
    local_audio.voice_input_mode = VoiceInputMode::Continuous;
    adapter.apply_local_audio_state(local_audio);

    const std::string tovren_identity = "@tovren:localhost:TOVRENDEV";
    FocusGrant grant{focus.sfu_url(), focus.access_token(tovren_identity, room), "@tovren:localhost", "TOVRENDEV", true};
    auto session = VoiceSession::connect(grant, microphone, output);
    if (!session) return state.SkipWithError(session.error().full_text().c_str());
    const std::string key = peer_key();
    const std::string peer_id = "@peer:localhost:PEERDEV";
    RtcPeer peer({focus.sfu_url(), focus.access_token(peer_id, room), 0, true,
                  {{peer_id, key}, {tovren_identity, (*session)->current_local_media_key().key_base64}}});
    if (!peer.wait_joined()) return state.SkipWithError("the peer did not join");
    const nlohmann::json key_event = {{"keys", {{"index", 0}, {"key", key}}}, {"member", {{"claimed_device_id", "PEERDEV"}}}};
    if (!(*session)->apply_media_key("@peer:localhost", "PEERDEV", key_event)) return state.SkipWithError("peer key refused");
    mouth.sound(true);
    if (!peer.wait_heard(tovren_identity, [](const Heard& h) { return is_tone(h, 880); }))
      return state.SkipWithError("the peer did not hear Tovren");
    mouth.sound(false);

    EarRecorder ear("speakers.monitor", "bench-ear");
    if (!ear.ok()) return state.SkipWithError("could not read the speakers' monitor");
    // A warm-up burst: the remote track is subscribed and its jitter buffer settled.
    peer.tone(880);
    std::this_thread::sleep_for(2s);
    peer.tone(0);
    std::this_thread::sleep_for(kGap);

    // Underruns at the speaker and gaps in the mixer's playback queue, from the first onset on.
    const auto speaker_underruns = [&] { return call_engine->output ? call_engine->output->stream->underruns() : 0; };
    const auto mixer_gaps = [&] {
      std::lock_guard lock(call_engine->mixer.mixer->mutex);
      return call_engine->mixer.mixer->state.playback_gaps;
    };
    const std::uint64_t underruns0 = speaker_underruns(), gaps0 = mixer_gaps();
    std::vector<double> latencies_ms, decode_ms, mixer_depth_ms, into_frame_ms, after_mixer_ms;
    std::size_t mark = peer.reports().reports().size();
    for (int i = 0; i < kOnsets; ++i) {
      ear.arm(steady::now());
      output->arm(steady::now());
      peer.tone(880);
      auto onset = next_report(peer, mark, "tone_onset", [](const nlohmann::json&) { return true; }, 5s);
      std::this_thread::sleep_for(kBurst);
      peer.tone(0);
      std::this_thread::sleep_for(kGap);
      mark = peer.reports().reports().size();
      const auto heard = ear.loud_at();
      if (!onset || !heard) continue;
      const steady::time_point due = monotonic_of(*onset);
      latencies_ms.push_back(ms_between(due, *heard));
      if (auto decoded = output->decoded()) {
        decode_ms.push_back(ms_between(due, decoded->at));
        mixer_depth_ms.push_back(double(decoded->depth) / 48.0);
        into_frame_ms.push_back(double(decoded->into_frame) / 48.0);
        after_mixer_ms.push_back(ms_between(decoded->at, *heard) - into_frame_ms.back());
      }
    }
    const std::uint64_t dropouts = ear.dropouts();
    const std::uint64_t underruns_onsets = speaker_underruns() - underruns0, gaps_onsets = mixer_gaps() - gaps0;
    ear.stop();

    // The send path, and beside it two rtc-node peers in a room of their own on the same SFU,
    // onset by onset in turn.
    std::vector<double> send_ms, pair_ms, mic_to_feed_ms, before_end_ms, hand_off_ms, feed_to_peer_ms;
    {
      EarRecorder mouth_source("mouth.monitor", "bench-mouth-rec");
      if (!mouth_source.ok()) return state.SkipWithError("could not read the mouth's monitor");
      const std::string pair_room = "!pair:localhost";
      const std::string a_id = "@a:localhost:ADEV", b_id = "@b:localhost:BDEV";
      const std::string a_key = peer_key(), b_key = peer_key();
      RtcPeer a({focus.sfu_url(), focus.access_token(a_id, pair_room), 0, true, {{a_id, a_key}, {b_id, b_key}}});
      RtcPeer b({focus.sfu_url(), focus.access_token(b_id, pair_room), 0, true, {{a_id, a_key}, {b_id, b_key}}});
      if (!a.wait_joined() || !b.wait_joined()) return state.SkipWithError("the rtc-node pair did not join");
      a.tone(880);
      if (!b.wait_heard(a_id, [](const Heard& h) { return is_tone(h, 880); })) return state.SkipWithError("the pair did not hear");
      a.tone(0);
      std::this_thread::sleep_for(kGap);
      for (int i = 0; i < kOnsets; ++i) {
        // Tovren's microphone to the peer.
        std::size_t heard_mark = peer.reports().reports().size();
        mouth_source.arm(steady::now());
        microphone->arm(steady::now());
        mouth.sound(true);
        auto heard = next_report(peer, heard_mark, "loud_onset",
                                 [&](const nlohmann::json& r) { return r.value("identity", "") == tovren_identity; }, 5s);
        std::this_thread::sleep_for(kBurst);
        mouth.sound(false);
        const auto spoken = mouth_source.loud_at();
        if (heard && spoken) send_ms.push_back(ms_between(*spoken, monotonic_of(*heard)));
        if (const auto reached = microphone->reached(); reached && spoken) {
          mic_to_feed_ms.push_back(ms_between(*spoken, reached->at));
          before_end_ms.push_back(reached->before_end_ms);
          hand_off_ms.push_back(reached->hand_off_ms);
          if (heard) feed_to_peer_ms.push_back(ms_between(reached->at, monotonic_of(*heard)));
        }
        std::this_thread::sleep_for(kGap);

        // rtc-node to rtc-node.
        const std::size_t a_mark = a.reports().reports().size(), b_mark = b.reports().reports().size();
        a.tone(880);
        auto onset = next_report(a, a_mark, "tone_onset", [](const nlohmann::json&) { return true; }, 5s);
        auto arrived = next_report(b, b_mark, "loud_onset",
                                   [&](const nlohmann::json& r) { return r.value("identity", "") == a_id; }, 5s);
        std::this_thread::sleep_for(kBurst);
        a.tone(0);
        if (onset && arrived) pair_ms.push_back(ms_between(monotonic_of(*onset), monotonic_of(*arrived)));
        std::this_thread::sleep_for(kGap);
      }
    }

    // The call both ways (the mouth and the peer's tone on), measured over 20 s.
    mouth.sound(true);
    peer.tone(880);
    std::this_thread::sleep_for(1s);
    const double call_cpu0 = cpu_seconds();
    const auto use0 = thread_use();
    const auto call_t0 = steady::now();
    std::this_thread::sleep_for(20s);
    const auto use1 = thread_use();
    const double call_seconds = std::chrono::duration<double>(steady::now() - call_t0).count();
    const double call_rate = (cpu_seconds() - call_cpu0) / call_seconds;
    // Which threads the call's CPU time goes to, and how often each wakes (threads that ended
    // meanwhile are not listed).
    double own_pct = 0.0, own_wakes = 0.0, bench_pct = 0.0;
    for (const auto& [name, use] : use1) {
      const auto before = use0.find(name);
      const double used = use.cpu_seconds - (before == use0.end() ? 0.0 : before->second.cpu_seconds);
      const double wakes = double(use.wakes - (before == use0.end() ? 0 : before->second.wakes)) / call_seconds;
      if (used <= 0.0) continue;
      const double pct = 100.0 * used / call_seconds;
      std::fprintf(stderr, "thread %-16s %5.2f %% of a core, %6.0f wakes a second\n", name.c_str(), pct, wakes);
      state.counters["thread_" + name + "_pct"] = pct;
      state.counters["thread_" + name + "_wakes"] = wakes;
      if (tovren_threads().contains(name)) own_pct += pct, own_wakes += wakes;
      // The bench's helpers: its own streams, and the mouth's PulseAudio connection (libpulse's
      // unnamed main loop; Tovren names each of its own).
      if (name.starts_with("bench-") || name == "threaded-ml") bench_pct += pct;
    }

    const std::uint64_t underruns_call = speaker_underruns() - underruns0 - underruns_onsets;
    const std::uint64_t gaps_call = mixer_gaps() - gaps0 - gaps_onsets;
    (*session)->close();
    session->reset();
    tear_down_call_media(*media);

    if (latencies_ms.empty()) return state.SkipWithError("no onset was heard");
    state.counters["onsets_heard"] = double(latencies_ms.size());
    state.counters["p50_ms"] = percentile(latencies_ms, 0.50);
    state.counters["p99_ms"] = percentile(latencies_ms, 0.99);
    state.counters["min_ms"] = *std::min_element(latencies_ms.begin(), latencies_ms.end());
    state.counters["max_ms"] = *std::max_element(latencies_ms.begin(), latencies_ms.end());
    // Where the time goes: the peer, the SFU and libwebrtc up to the decoded sample reaching the
    // mixer, then the mixer's queue and the speaker stream.
    if (!decode_ms.empty()) {
      state.counters["to_mixer_p50_ms"] = percentile(decode_ms, 0.50);
      state.counters["mixer_depth_p50_ms"] = percentile(mixer_depth_ms, 0.50);
      state.counters["mixer_depth_p99_ms"] = percentile(mixer_depth_ms, 0.99);
      // The decoded frame arrives whole: its loud sample lies this far into it, and is heard this
      // long after its own place in the mixer's queue (the queue, then the speaker stream and sink).
      state.counters["onset_into_frame_p50_ms"] = percentile(into_frame_ms, 0.50);
      state.counters["mixer_to_ear_p50_ms"] = percentile(after_mixer_ms, 0.50);
    }
    // The send path beside rtc-node to rtc-node, and the difference of their medians.
    if (!send_ms.empty()) {
      state.counters["send_onsets_heard"] = double(send_ms.size());
      state.counters["send_p50_ms"] = percentile(send_ms, 0.50);
      state.counters["send_p99_ms"] = percentile(send_ms, 0.99);
    }
    // Where the send path's time goes: from the mouth to the call's feed (the capture buffer, the
    // 10 ms framing, of which the loud sample waited its place from the end of its block, and the
    // processor), the feed's hand-over to livekit-ffi, and from the feed to the peer's decoded frame
    // (livekit-ffi's encoder and packets, the SFU, the peer's jitter buffer and decoder).
    if (!mic_to_feed_ms.empty()) {
      state.counters["mic_to_feed_p50_ms"] = percentile(mic_to_feed_ms, 0.50);
      state.counters["onset_before_block_end_p50_ms"] = percentile(before_end_ms, 0.50);
      state.counters["hand_off_p50_ms"] = percentile(hand_off_ms, 0.50);
      state.counters["hand_off_p99_ms"] = percentile(hand_off_ms, 0.99);
    }
    if (!feed_to_peer_ms.empty()) state.counters["feed_to_peer_p50_ms"] = percentile(feed_to_peer_ms, 0.50);
    if (!pair_ms.empty()) {
      state.counters["rtc_node_p50_ms"] = percentile(pair_ms, 0.50);
      state.counters["rtc_node_p99_ms"] = percentile(pair_ms, 0.99);
    }
    if (!send_ms.empty() && !pair_ms.empty())
      state.counters["send_over_rtc_node_p50_ms"] = percentile(send_ms, 0.50) - percentile(pair_ms, 0.50);
    // Glitches: 2.5 ms windows of the bursts heard without sound, and the underruns and playback
    // gaps while the onsets were measured and while the call ran both ways.
    state.counters["ear_dropouts"] = double(dropouts);
    state.counters["speaker_underruns"] = double(underruns_onsets);
    state.counters["mixer_gaps"] = double(gaps_onsets);
    state.counters["speaker_underruns_call"] = double(underruns_call);
    state.counters["mixer_gaps_call"] = double(gaps_call);
    // The process without the bench's own helpers, Tovren's own threads, and the idle rate before
    // the engine opened.
    state.counters["cpu_call_pct"] = 100.0 * call_rate - bench_pct;
    state.counters["cpu_own_threads_pct"] = own_pct;
    state.counters["own_threads_wakes"] = own_wakes;
    state.counters["cpu_idle_pct"] = 100.0 * idle_rate;
    state.counters["cpu_media_pct"] = 100.0 * (call_rate - idle_rate) - bench_pct;
  }
}
BENCHMARK(BM_CallAudio)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->Repetitions(tovren::bench::runs);

}  // namespace

// Enters the network namespace while the process has one thread, as the media tests do.
int main(int argc, char** argv) {
  tovren::testing::enter_network_namespace();
  if (!tovren::testing::network_namespace_problem().empty()) {
    std::fprintf(stderr, "no network namespace for media: %s\n", tovren::testing::network_namespace_problem().c_str());
    return 1;
  }
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  tovren::bench::run_benchmarks();
  benchmark::Shutdown();
  return 0;
}
