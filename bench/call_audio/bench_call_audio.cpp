// A two-party call through Tovren's media layer on the real audio engine: a private PulseAudio
// daemon (null sinks), the loopback SFU and tests/sfu's rtc-node peer, all in the media tests'
// network namespace, with frame keys as a MatrixRTC call has them.
//
// Mouth to ear: the peer publishes 880 Hz tone bursts from silence and reports when each burst's
// first sample is due (CLOCK_MONOTONIC); Tovren's session decodes it into the engine's mixer, which
// plays on the "speakers" null sink; the bench reads that sink's monitor and takes the first sample
// louder than a threshold after the onset, timed by the capture stream's own timestamps. p50 and
// p99 over 50 onsets; also the time to the decoded sample's arrival at the mixer (the peer, the SFU,
// libwebrtc's jitter buffer and decoder, livekit-ffi's stream), the mixer's queue depth then, how far
// into its 10 ms frame the loud sample lay, and the time from its place in the mixer's queue to the
// ear (the queue, the speaker stream and the sink).
//
// CPU: this process's CPU time (all threads, CLOCK_PROCESS_CPUTIME_ID) per second of wall clock
// while the call runs both ways (Tovren sends the daemon's sine source as its microphone through
// the open gate and plays the peer's tone), with the monitor reader stopped, minus the same
// process's idle rate before the engine opened. The daemon, the SFU and the peer are other
// processes and are not counted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "audio/engine.h"
#include "call/engine_media.h"
#include "call/voice_session.h"
#include "call_focus.h"
#include "mx/primitives/primitives.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"

using namespace tovren;
using namespace tovren::testing;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

constexpr int kOnsets = 50;
constexpr auto kBurst = 300ms;
constexpr auto kGap = 700ms;
constexpr float kThreshold = 0.05f;  // the burst's amplitude is 0.3

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The speaker sink's monitor at 48,000 Hz mono: the first loud sample after a given time.
class EarRecorder {
 public:
  explicit EarRecorder(const std::string& source) {
    host_ = std::move(*audio::create_audio_host(audio::HostKind::PulseAudio));
    auto device = host_->find_device(source);
    if (!device) return;
    auto built = host_->build_input_stream(
        *device, audio::StreamRequest{1, 48000, audio::SampleType::F32, 480},
        [this](const void* data, std::size_t n, const audio::CallbackInfo& info) {
          const auto* in = static_cast<const float*>(data);
          // The first frame's capture time, or the callback's less the block when the stream has none.
          auto first = info.stream.time_since_epoch().count() != 0 && info.stream <= info.callback
                           ? info.stream
                           : info.callback - std::chrono::microseconds(n * 1'000'000 / 48'000);
          std::lock_guard lock(mutex_);
          for (std::size_t i = 0; i < n; ++i) {
            const auto at = first + std::chrono::microseconds(i * 1'000'000 / 48'000);
            if (std::abs(in[i]) > kThreshold && !loud_at_) {
              if (at >= armed_after_) loud_at_ = at;
            }
            // Inside the burst every window of a few milliseconds holds a loud peak; one that does
            // not is a gap the listener hears.
            if (loud_at_ && at >= *loud_at_ + kSteadyFrom && at < *loud_at_ + kSteadyUntil) {
              window_peak_ = std::max(window_peak_, std::abs(in[i]));
              if (++window_fill_ == kGapWindow) {
                if (window_peak_ < kThreshold) ++dropouts_;
                window_peak_ = 0.0f, window_fill_ = 0;
              }
            }
          }
        },
        nullptr);
    if (!built) return;
    stream_ = std::move(*built);
    ok_ = stream_->start().has_value();
  }
  // The stream's callback writes into the members below: it stops before they go.
  ~EarRecorder() { stream_.reset(); }
  bool ok() const { return ok_; }
  void arm(steady::time_point after) {
    std::lock_guard lock(mutex_);
    armed_after_ = after;
    loud_at_.reset();
    window_peak_ = 0.0f, window_fill_ = 0;
  }
  // Windows inside the bursts heard so far that held no loud sample.
  std::uint64_t dropouts() {
    std::lock_guard lock(mutex_);
    return dropouts_;
  }
  std::optional<steady::time_point> loud_at() {
    std::lock_guard lock(mutex_);
    return loud_at_;
  }
  void stop() { stream_.reset(); }

 private:
  std::unique_ptr<audio::AudioHost> host_;
  std::unique_ptr<audio::DeviceStream> stream_;
  bool ok_ = false;
  std::mutex mutex_;
  steady::time_point armed_after_ = steady::time_point::max();
  std::optional<steady::time_point> loud_at_;
  static constexpr auto kSteadyFrom = 5ms;
  static constexpr auto kSteadyUntil = 250ms;
  static constexpr std::size_t kGapWindow = 120;  // 2.5 ms: two periods of the 880 Hz burst
  float window_peak_ = 0.0f;
  std::size_t window_fill_ = 0;
  std::uint64_t dropouts_ = 0;
};

// The session's output, watched on its way into the mixer: when the first loud decoded sample is
// queued after the arm, and how many samples the mixer then held for that stream (the mixer's
// queue depth, which the speaker plays before it), and where in its decoded frame the loud sample lay.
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

// CPU ticks of each of this process's threads, by thread name.
std::map<std::string, long> thread_ticks() {
  std::map<std::string, long> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm"), stat(task.path() / "stat");
    std::string name, line;
    std::getline(comm, name);
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::stol(f);
      if (i == 15) stime = std::stol(f);
    }
    out[name] += utime + stime;
  }
  return out;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::ceil(p * double(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

void BM_CallAudio(benchmark::State& state) {
  for (auto _ : state) {
    test::PulseServer pulse;
    if (!pulse.ready()) return state.SkipWithError(("no PulseAudio daemon: " + pulse.log()).c_str());
    pulse.pactl({"load-module", "module-sine-source", "source_name=voice", "rate=48000", "frequency=440"});
    CallFocus focus;
    const std::string room = "!bench:localhost";

    // The idle baseline: this process with the daemon and the SFU running, no media yet.
    const double idle_cpu0 = cpu_seconds();
    const auto idle_t0 = steady::now();
    std::this_thread::sleep_for(3s);
    const double idle_rate = (cpu_seconds() - idle_cpu0) / std::chrono::duration<double>(steady::now() - idle_t0).count();

    MediaPreferences prefs;
    prefs.microphone = DeviceChoice{"pulseaudio:voice", "Voice"};
    prefs.speaker = DeviceChoice{"pulseaudio:speakers", "Speakers"};
    auto engine = audio::open_audio_engine(prefs, true, false);
    if (!engine) return state.SkipWithError(engine.error().full_text().c_str());
    apply_transmit_settings((*engine)->capture, {.gate_open = true});

    const std::string tovren_identity = "@tovren:localhost:TOVRENDEV";
    FocusGrant grant{focus.sfu_url(), focus.access_token(tovren_identity, room), "@tovren:localhost", "TOVRENDEV", true};
    auto output = std::make_shared<WatchedOutput>((*engine)->mixer);
    auto session = VoiceSession::connect(grant, std::make_shared<EngineMicrophone>((*engine)->capture), output);
    if (!session) return state.SkipWithError(session.error().full_text().c_str());
    const std::string peer_key = base64_padded(mx::crypto::random_bytes(16));
    const std::string peer_id = "@peer:localhost:PEERDEV";
    RtcPeer peer({focus.sfu_url(), focus.access_token(peer_id, room), 0, true,
                  {{peer_id, peer_key}, {tovren_identity, (*session)->current_local_media_key().key_base64}}});
    if (!peer.wait_joined()) return state.SkipWithError("the peer did not join");
    const nlohmann::json key_event = {{"keys", {{"index", 0}, {"key", peer_key}}}, {"member", {{"claimed_device_id", "PEERDEV"}}}};
    if (!(*session)->apply_media_key("@peer:localhost", "PEERDEV", key_event)) return state.SkipWithError("peer key refused");
    if (!peer.wait_heard(tovren_identity, [](const Heard& h) { return is_tone(h, 440); }))
      return state.SkipWithError("the peer did not hear Tovren");

    EarRecorder ear("speakers.monitor");
    if (!ear.ok()) return state.SkipWithError("could not read the speakers' monitor");
    // A warm-up burst: the remote track is subscribed and its jitter buffer settled.
    peer.tone(880);
    std::this_thread::sleep_for(2s);
    peer.tone(0);
    std::this_thread::sleep_for(kGap);

    // Underruns at the speaker and gaps in the mixer's playback queue, from the first onset on.
    const auto speaker_underruns = [&] { return (*engine)->output ? (*engine)->output->stream->underruns() : 0; };
    const auto mixer_gaps = [&] {
      std::lock_guard lock((*engine)->mixer.mixer->mutex);
      return (*engine)->mixer.mixer->state.playback_gaps;
    };
    const std::uint64_t underruns0 = speaker_underruns(), gaps0 = mixer_gaps();
    std::vector<double> latencies_ms, decode_ms, mixer_depth_ms, into_frame_ms, after_mixer_ms;
    std::size_t mark = peer.reports().reports().size();
    for (int i = 0; i < kOnsets; ++i) {
      ear.arm(steady::now());
      output->arm(steady::now());
      peer.tone(880);
      auto onset = peer.reports().wait_for([&, index = std::size_t{0}](const nlohmann::json& r) mutable {
        return index++ >= mark && r.value("event", "") == "tone_onset";
      }, 5s);
      mark = peer.reports().reports().size();
      std::this_thread::sleep_for(kBurst);
      peer.tone(0);
      std::this_thread::sleep_for(kGap);
      const auto heard = ear.loud_at();
      if (!onset || !heard) continue;
      const steady::time_point due{std::chrono::nanoseconds(std::stoll(onset->value("monotonic_ns", std::string("0"))))};
      latencies_ms.push_back(std::chrono::duration<double, std::milli>(*heard - due).count());
      if (auto decoded = output->decoded()) {
        decode_ms.push_back(std::chrono::duration<double, std::milli>(decoded->at - due).count());
        mixer_depth_ms.push_back(double(decoded->depth) / 48.0);
        into_frame_ms.push_back(double(decoded->into_frame) / 48.0);
        after_mixer_ms.push_back(std::chrono::duration<double, std::milli>(*heard - decoded->at).count() - into_frame_ms.back());
      }
    }
    const std::uint64_t dropouts = ear.dropouts();
    const std::uint64_t underruns_onsets = speaker_underruns() - underruns0, gaps_onsets = mixer_gaps() - gaps0;
    ear.stop();

    // The call both ways (the peer's tone on), measured over 20 s.
    peer.tone(880);
    std::this_thread::sleep_for(1s);
    const double call_cpu0 = cpu_seconds();
    const auto ticks0 = thread_ticks();
    const auto call_t0 = steady::now();
    std::this_thread::sleep_for(20s);
    const double call_seconds = std::chrono::duration<double>(steady::now() - call_t0).count();
    const double call_rate = (cpu_seconds() - call_cpu0) / call_seconds;
    // Which threads the call's CPU time goes to (threads that ended meanwhile are not listed).
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const auto& [name, ticks] : thread_ticks()) {
      const auto before = ticks0.find(name);
      const long used = ticks - (before == ticks0.end() ? 0 : before->second);
      if (used > 0) std::fprintf(stderr, "thread %-16s %5.2f %% of a core\n", name.c_str(), 100.0 * used / tick / call_seconds);
    }

    const std::uint64_t underruns_call = speaker_underruns() - underruns0 - underruns_onsets;
    const std::uint64_t gaps_call = mixer_gaps() - gaps0 - gaps_onsets;
    (*session)->close();
    session->reset();
    engine->reset();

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
    // Glitches: 2.5 ms windows of the bursts heard without sound, and the underruns and playback
    // gaps while the onsets were measured and while the call ran both ways.
    state.counters["ear_dropouts"] = double(dropouts);
    state.counters["speaker_underruns"] = double(underruns_onsets);
    state.counters["mixer_gaps"] = double(gaps_onsets);
    state.counters["speaker_underruns_call"] = double(underruns_call);
    state.counters["mixer_gaps_call"] = double(gaps_call);
    state.counters["cpu_call_pct"] = 100.0 * call_rate;
    state.counters["cpu_idle_pct"] = 100.0 * idle_rate;
    state.counters["cpu_media_pct"] = 100.0 * (call_rate - idle_rate);
  }
}
BENCHMARK(BM_CallAudio)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
