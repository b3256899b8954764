// The whole program's sound in a three-party call: signed in through the real window, the input
// mode set to continuous on the Voice & Video page, in a voice channel's call with two rtc-node
// peers (bob and carol), through the loopback SFU and its focus, with a PulseAudio daemon of its
// own (null sinks), all in the media tests' network namespace. The window's thread runs its event
// loop throughout, as in the program.
//
// Onset by onset, in turn (the bursts and their detection are bench_call_audio's, call_audio_bench.h):
// - a peer to Tovren's speaker: bob sounds an 880 Hz burst from silence and reports when its first
//   sample is due; the bench reads the "speakers" sink's monitor (the program's default output) and
//   takes the first loud sample. In the same burst carol's decoded arrival of it is rtc-node to
//   rtc-node in the same call.
// - Tovren's microphone to a peer: the program's default input is the monitor of the "mouth" null
//   sink, into which the bench plays a burst; from the capture time of its first loud sample on that
//   source to bob's and carol's decoded arrival of it (their loud_onset reports). Beside it, in the
//   same call, from carol's burst's first sample to bob's decoded arrival: rtc-node to rtc-node.
// Also the mixer's queue for the participants (sampled every 5 ms while the onsets run), the
// speaker's underruns and the mixer's gaps, and the CPU and wakes of every thread over 20 s of the
// call with sound both ways, Tovren's own threads summed, the window's thread on its own, the whole
// process less the bench's helpers.
//
// The homeserver, the SFU, the peers, the X server and the PulseAudio daemon are other processes
// and are not counted. Run as the window tests run (a private session bus with a keyring):
//   TOVREN_BENCH_PROGRAM=build/bench/call_audio/bench_call_audio_latency bench/startup/run_startup_bench
#include <QEventLoop>
#include <QQuickItem>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "media_bench_main.h"
#include "call_audio_bench.h"
#include "audio/engine.h"
#include "call/call_controller.h"
#include "call/call_media.h"
#include "call_focus.h"
#include "call_membership.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"
#include "ui/sidebar/sidebar_view.h"

namespace tovren::testing::bench_call_audio_latency {

using namespace std::chrono_literals;
namespace ca = tovren::bench::call_audio;
using steady = std::chrono::steady_clock;

constexpr auto kMeasured = 20s;

// Runs the window's event loop for a while, as the program's does (QTest::qWait would wake it
// every 10 ms to poll).
void run_for(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

// The participants' queues in the program's mixer (what the speaker plays before a sample queued
// now), sampled every 5 ms on a thread of the bench's own.
class MixerDepth {
 public:
  explicit MixerDepth(audio::MixerHandle mixer) : mixer_(std::move(mixer)) {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "bench-depth");
      while (!stop_.load()) {
        std::size_t held = 0, streams = 0;
        {
          std::lock_guard lock(mixer_.mixer->mutex);
          for (const auto& [id, q] : mixer_.mixer->state.streams) held = std::max(held, q.size()), ++streams;
        }
        if (streams > 0) {
          std::lock_guard lock(mutex_);
          depth_ms_.push_back(double(held) / 48.0);
        }
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  ~MixerDepth() {
    stop_.store(true);
    thread_.join();
  }
  std::vector<double> depths() {
    std::lock_guard lock(mutex_);
    return depth_ms_;
  }

 private:
  audio::MixerHandle mixer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<double> depth_ms_;
  std::thread thread_;
};

#define BENCH_CHECK(condition, text) \
  do {                               \
    if (!(condition)) {              \
      std::fprintf(stderr, "%s\n", text); \
      state.SkipWithError(text);     \
      return;                        \
    }                                \
  } while (0)

// The first report of `event` from `peer` after `mark` about `identity` (any when empty), among those
// already received.
std::optional<nlohmann::json> reported(RtcPeer& peer, std::size_t mark, const std::string& event, const std::string& identity) {
  return ca::next_report(peer, mark, event, [&](const nlohmann::json& r) { return identity.empty() || r.value("identity", "") == identity; },
                         0ms);
}

void put_percentiles(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
  if (values.empty()) return;
  state.counters[name + "_p50_ms"] = ca::percentile(values, 0.50);
  state.counters[name + "_p99_ms"] = ca::percentile(values, 0.99);
}

void BM_CallAudioWholeProgram(benchmark::State& state) {
  BENCH_CHECK(network_namespace_problem().empty(), "no network namespace for media");
  for (auto _ : state) {
    test::PulseServer pulse;
    BENCH_CHECK(pulse.ready(), "the PulseAudio daemon did not start");
    // The microphone: a null sink's monitor, which hands out its audio in pieces of the size its
    // readers ask for, as a sound card's source does.
    pulse.pactl({"load-module", "module-null-sink", "sink_name=mouth", "rate=48000", "channels=1",
                 "sink_properties=device.description=Mouth"});
    pulse.pactl({"set-default-sink", "speakers"});
    pulse.pactl({"set-default-source", "mouth.monitor"});
    ca::Mouth mouth("mouth");
    BENCH_CHECK(mouth.ok(), "could not play into the mouth sink");

    WindowSession session({.homeserver = true});
    TestHomeserver& hs = session.homeserver();
    CallFocus focus(hs);
    focus.trust_certificate_in_qt();
    focus.advertise_on(hs);
    const TestUser bob = hs.register_user("bob", "pw-bob");
    const TestUser carol = hs.register_user("carol", "pw-carol");
    const std::string lounge = hs.create_room(
        bob, {{"name", "Lounge"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}},
              {"power_level_content_override", {{"events", {{member_type, 0}}}}}});
    hs.join_room(carol, lounge);
    BENCH_CHECK(!set_membership(hs, bob, "BOBDEV", lounge, focus.focus_url()).empty(), "bob's call membership was refused");
    BENCH_CHECK(!set_membership(hs, carol, "CAROLDEV", lounge, focus.focus_url()).empty(), "carol's call membership was refused");
    const std::string bob_id = bob.user_id + ":BOBDEV", carol_id = carol.user_id + ":CAROLDEV";
    RtcPeer bob_peer(RtcPeerOptions{focus.sfu_url(), focus.access_token(bob_id, lounge), 0, false});
    RtcPeer carol_peer(RtcPeerOptions{focus.sfu_url(), focus.access_token(carol_id, lounge), 0, false});
    BENCH_CHECK(bob_peer.wait_joined() && carol_peer.wait_joined(), "the peers did not join");

    const TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
    hs.join_room(alice, lounge);
    // Continuous transmission, chosen on the Voice & Video page.
    session.key(Qt::Key_Comma, Qt::ControlModifier);
    session.wait_for(QStringLiteral("settings-window"), "visible", true);
    session.click(QStringLiteral("settings-tab-Voice & Video"));
    session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
    click_in_view(session, QStringLiteral("settings-content"), QStringLiteral("voice-mode-2"));
    session.wait_for(QStringLiteral("voice-mode-2"), "selected", true);
    session.click(QStringLiteral("close-settings"));
    (void)QTest::qWaitFor([&] {
      QQuickItem* settings = session.item(QStringLiteral("settings-window"));
      return !settings || !settings->isVisible();
    }, 10000);

    ui::ChannelSidebar* sidebar = session.root()->channel_sidebar();
    BENCH_CHECK(QTest::qWaitFor([&] {
      const auto& rows = sidebar->snapshot().voice_rows;
      return rows.size() == 1 && session.root()->state().call_session_ready;
    }, 30000), "the lounge was not listed");
    session.click(QString::fromStdString(sidebar->snapshot().voice_rows.front().element_id));
    BENCH_CHECK(QTest::qWaitFor([&] { return session.root()->call_controller().snapshot_call_state().phase == CallPhase::Connected; },
                                90000),
                ("the call did not connect: " + session.root()->state().status_text).c_str());
    const std::string tovren_id = alice.user_id + ":" + ui::port::session_device_id(session.root()->state().session);

    // The program's call engine: its mixer and its speaker's underruns.
    auto adapter = session.root()->call_controller().adapter();
    auto* media = adapter ? dynamic_cast<MediaCallAdapter*>(adapter->get()) : nullptr;
    BENCH_CHECK(media, "the call has no media adapter");
    audio::MixerHandle mixer;
    {
      std::lock_guard lock(media->media()->mutex);
      BENCH_CHECK(media->media()->call_engine, "the call has no audio engine");
      mixer = media->media()->call_engine->mixer;
    }
    const auto speaker_underruns = [&]() -> std::uint64_t {
      std::lock_guard lock(media->media()->mutex);
      const auto& engine = media->media()->call_engine;
      return engine && engine->output ? engine->output->stream->underruns() : 0;
    };
    const auto mixer_gaps = [&] {
      std::lock_guard lock(mixer.mixer->mutex);
      return mixer.mixer->state.playback_gaps;
    };

    // Both peers hear Tovren's microphone and Tovren plays both (their tracks are subscribed).
    mouth.sound(true);
    const auto hears_tovren = [&](RtcPeer& p) {
      return p.wait_heard(tovren_id, [](const Heard& h) { return is_tone(h, 880); }, 0ms).has_value();
    };
    BENCH_CHECK(QTest::qWaitFor([&] { return hears_tovren(bob_peer) && hears_tovren(carol_peer); }, 60000),
                "the peers did not hear Tovren");
    mouth.sound(false);
    ca::EarRecorder ear("speakers.monitor", "bench-ear");
    ca::EarRecorder mouth_source("mouth.monitor", "bench-mouth-rec");
    BENCH_CHECK(ear.ok() && mouth_source.ok(), "could not read the sinks' monitors");
    // Warm-up bursts from both peers: their tracks settled at every receiver.
    bob_peer.tone(880);
    carol_peer.tone(880);
    run_for(2s);
    bob_peer.tone(0);
    carol_peer.tone(0);
    run_for(ca::kGap);

    std::fprintf(stderr, "in the call with bob and carol: %d onsets each way\n", ca::kOnsets);
    std::vector<double> receive_ms, pair_same_burst_ms, send_bob_ms, send_carol_ms, pair_ms;
    const std::uint64_t underruns0 = speaker_underruns(), gaps0 = mixer_gaps();
    std::vector<double> depths;
    {
      MixerDepth depth(mixer);
      for (int i = 0; i < ca::kOnsets; ++i) {
        // Bob to Tovren's speaker, and to carol.
        std::size_t bob_mark = bob_peer.reports().reports().size(), carol_mark = carol_peer.reports().reports().size();
        ear.arm(steady::now());
        bob_peer.tone(880);
        run_for(ca::kBurst);
        bob_peer.tone(0);
        run_for(ca::kGap);
        const auto due = reported(bob_peer, bob_mark, "tone_onset", "");
        const auto heard = ear.loud_at();
        const auto at_carol = reported(carol_peer, carol_mark, "loud_onset", bob_id);
        if (due && heard) receive_ms.push_back(ca::ms_between(ca::monotonic_of(*due), *heard));
        if (due && at_carol) pair_same_burst_ms.push_back(ca::ms_between(ca::monotonic_of(*due), ca::monotonic_of(*at_carol)));

        // Tovren's microphone to bob and carol.
        bob_mark = bob_peer.reports().reports().size(), carol_mark = carol_peer.reports().reports().size();
        mouth_source.arm(steady::now());
        mouth.sound(true);
        run_for(ca::kBurst);
        mouth.sound(false);
        run_for(ca::kGap);
        const auto spoken = mouth_source.loud_at();
        const auto at_bob = reported(bob_peer, bob_mark, "loud_onset", tovren_id);
        const auto at_carol2 = reported(carol_peer, carol_mark, "loud_onset", tovren_id);
        if (spoken && at_bob) send_bob_ms.push_back(ca::ms_between(*spoken, ca::monotonic_of(*at_bob)));
        if (spoken && at_carol2) send_carol_ms.push_back(ca::ms_between(*spoken, ca::monotonic_of(*at_carol2)));

        // Carol to bob: rtc-node to rtc-node in the same call.
        bob_mark = bob_peer.reports().reports().size(), carol_mark = carol_peer.reports().reports().size();
        carol_peer.tone(880);
        run_for(ca::kBurst);
        carol_peer.tone(0);
        run_for(ca::kGap);
        const auto carol_due = reported(carol_peer, carol_mark, "tone_onset", "");
        const auto at_bob2 = reported(bob_peer, bob_mark, "loud_onset", carol_id);
        if (carol_due && at_bob2) pair_ms.push_back(ca::ms_between(ca::monotonic_of(*carol_due), ca::monotonic_of(*at_bob2)));
      }
      depths = depth.depths();
    }
    const std::uint64_t underruns_onsets = speaker_underruns() - underruns0, gaps_onsets = mixer_gaps() - gaps0;
    const std::uint64_t dropouts = ear.dropouts();
    ear.stop();
    mouth_source.stop();

    // The call with sound both ways: the mouth into Tovren's microphone, bob's tone to everyone.
    mouth.sound(true);
    bob_peer.tone(880);
    run_for(1s);
    const double cpu0 = ca::cpu_seconds();
    const auto use0 = ca::thread_use();
    const auto t0 = steady::now();
    run_for(kMeasured);
    const auto use1 = ca::thread_use();
    const double seconds = std::chrono::duration<double>(steady::now() - t0).count();
    const double process_pct = 100.0 * (ca::cpu_seconds() - cpu0) / seconds;
    const std::string window_thread = [] {
      std::ifstream comm("/proc/self/task/" + std::to_string(getpid()) + "/comm");
      std::string name;
      std::getline(comm, name);
      return name;
    }();
    double own_pct = 0.0, own_wakes = 0.0, bench_pct = 0.0;
    for (const auto& [name, use] : use1) {
      const auto before = use0.find(name);
      const double used = use.cpu_seconds - (before == use0.end() ? 0.0 : before->second.cpu_seconds);
      const double wakes = double(use.wakes - (before == use0.end() ? 0 : before->second.wakes)) / seconds;
      if (used <= 0.0) continue;
      const double pct = 100.0 * used / seconds;
      std::fprintf(stderr, "thread %-16s %5.2f %% of a core, %6.0f wakes a second\n", name.c_str(), pct, wakes);
      std::string counter = "thread_" + name;
      std::replace(counter.begin(), counter.end(), ' ', '_');
      if (ca::tovren_threads().contains(name)) {
        own_pct += pct, own_wakes += wakes;
        state.counters[counter + "_pct"] = pct;
        state.counters[counter + "_wakes"] = wakes;
      }
      // The bench's helpers: its own threads, and the mouth's PulseAudio connection (libpulse's
      // unnamed main loop; Tovren names each of its own).
      if (name.starts_with("bench-") || name == "threaded-ml") bench_pct += pct;
      if (name == window_thread) state.counters["window_thread_pct"] = pct;
    }
    mouth.sound(false);
    bob_peer.tone(0);

    BENCH_CHECK(!receive_ms.empty(), "no onset was heard at Tovren's speaker");
    if (!send_bob_ms.empty() && !pair_ms.empty())
      std::fprintf(stderr, "p50: a peer to Tovren's speaker %.1f ms, Tovren's microphone to a peer %.1f ms, rtc-node to rtc-node %.1f ms\n",
                   ca::percentile(receive_ms, 0.5), ca::percentile(send_bob_ms, 0.5), ca::percentile(pair_ms, 0.5));
    state.counters["onsets_heard"] = double(receive_ms.size());
    put_percentiles(state, "receive", receive_ms);
    put_percentiles(state, "rtc_node_same_burst", pair_same_burst_ms);
    put_percentiles(state, "send", send_bob_ms);
    put_percentiles(state, "send_carol", send_carol_ms);
    put_percentiles(state, "rtc_node", pair_ms);
    if (!send_bob_ms.empty() && !pair_ms.empty())
      state.counters["send_over_rtc_node_p50_ms"] = ca::percentile(send_bob_ms, 0.50) - ca::percentile(pair_ms, 0.50);
    if (!depths.empty()) {
      state.counters["mixer_depth_p50_ms"] = ca::percentile(depths, 0.50);
      state.counters["mixer_depth_p99_ms"] = ca::percentile(depths, 0.99);
    }
    state.counters["ear_dropouts"] = double(dropouts);
    state.counters["speaker_underruns"] = double(underruns_onsets);
    state.counters["mixer_gaps"] = double(gaps_onsets);
    state.counters["cpu_program_pct"] = process_pct - bench_pct;
    state.counters["cpu_own_threads_pct"] = own_pct;
    state.counters["own_threads_wakes"] = own_wakes;
  }
}
BENCHMARK(BM_CallAudioWholeProgram)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->Repetitions(tovren::bench::runs);

#undef BENCH_CHECK

// The window tests' environment (the X server, the application as the program sets it up) is a
// test environment: the benchmarks run inside the one test.
TEST(CallAudioLatencyBench, Run) { tovren::bench::run_benchmarks(); }

}  // namespace tovren::testing::bench_call_audio_latency

int main(int argc, char** argv) { return tovren::bench::media_bench_main(argc, argv); }
