// The whole program in a voice call: signed in through the real window, in an encrypted voice
// channel's call with an rtc-node peer whose media keys travel as Olm-encrypted to-device events
// (a matrix-js-sdk device of its own), the microphone in voice activity from the window's audio
// menu. Sound goes both ways: a writer of the bench's own plays a 440 Hz tone into the sink whose
// monitor is the default microphone (as the window tests' daemon sets it up: 44,100 Hz stereo), and
// the peer publishes an 880 Hz tone, which Tovren mixes for the default speakers (48,000 Hz
// stereo). Both are heard before the clock starts: the peer hears Tovren's tone, and the window's
// call state names the peer as speaking.
//
// Reported over 30 s of the call, the window's event loop running as the program's does: every
// thread of this process by name (/proc/self/task), its CPU time (the thread's own clock, the time
// /proc's stat gives in ticks) per second of wall clock in % of one core and how often it went to
// sleep and was woken again (its voluntary context switches); the threads named "tovren-*" summed,
// and Tovren's own media threads summed as bench/call_audio sums them (the audio device layer's
// stream threads, the voice session's media threads, the livekit-ffi client's event thread); the
// window's thread and the process less the bench's own helpers ("bench-*" and the writer's
// PulseAudio connection). The homeserver, the SFU, the peer, its Matrix device, the X server and
// the PulseAudio daemon are other processes and are not counted. Run as the window tests run (a
// private session bus with a keyring):
//   TOVREN_BENCH_PROGRAM=build/bench/call_audio/bench_call_audio_program bench/startup/run_startup_bench
#include <QByteArray>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "media_bench_main.h"
#include "call_audio_bench.h"
#include "call/call_controller.h"
#include "call_focus.h"
#include "call_key_peer.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"
#include "ui/sidebar/sidebar_view.h"

namespace tovren::testing {
namespace {

using namespace std::chrono_literals;
namespace call_audio = tovren::bench::call_audio;

constexpr auto kMeasured = 30s;
constexpr const char* kMemberType = "org.matrix.msc3401.call.member";

std::string random_media_key() {
  QByteArray bytes(16, '\0');
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return bytes.toBase64().toStdString();
}

#define BENCH_CHECK(condition, text) \
  do {                               \
    if (!(condition)) {              \
      state.SkipWithError(text);     \
      return;                        \
    }                                \
  } while (0)

void BM_VoiceCallWholeProgram(benchmark::State& state) {
  BENCH_CHECK(network_namespace_problem().empty(), "no network namespace for media");
  for (auto _ : state) {
    test::PulseServer pulse;
    BENCH_CHECK(pulse.ready(), "the PulseAudio daemon did not start");
    pulse.pactl({"set-default-sink", "speakers"});
    pulse.pactl({"set-default-source", "microphone"});

    WindowSession session({.homeserver = true});
    TestHomeserver& hs = session.homeserver();
    CallFocus focus(hs);
    focus.trust_certificate_in_qt();
    focus.advertise_on(hs);
    const TestUser bob = hs.register_user("bob", "pw-bob");
    const std::string lounge = hs.create_room(
        bob, {{"name", "Lounge"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}},
              {"power_level_content_override", {{"events", {{kMemberType, 0}}}}},
              {"initial_state", {{{"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}}});
    hs.request("PUT",
               "/_matrix/client/v3/rooms/" + TestHomeserver::encode(lounge) + "/state/" + kMemberType + "/" +
                   TestHomeserver::encode("_" + bob.user_id + "_PEERDEV_m.call"),
               {{"application", "m.call"}, {"call_id", ""}, {"device_id", "PEERDEV"}, {"scope", "m.room"},
                {"foci_active", {{{"type", "livekit"}, {"livekit_service_url", focus.focus_url()}}}}},
               bob.access_token);
    CallKeyPeer keys(hs.base_url(), "bob", "pw-bob", "PEERDEV");
    BENCH_CHECK(keys.wait_ready(), "the peer's Matrix device did not start");
    const std::string bob_identity = bob.user_id + ":PEERDEV";
    const std::string bob_key = random_media_key();
    RtcPeer peer(RtcPeerOptions{focus.sfu_url(), focus.access_token(bob_identity, lounge), 880, true, {}});
    peer.set_key(bob_identity, bob_key);
    BENCH_CHECK(peer.wait_joined(), "the peer did not join");

    const TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
    hs.join_room(alice, lounge);
    ui::ChannelSidebar* sidebar = session.root()->channel_sidebar();
    BENCH_CHECK(QTest::qWaitFor([&] {
      const auto& rows = sidebar->snapshot().voice_rows;
      return rows.size() == 1 && session.root()->state().call_session_ready;
    }, 30000), "the lounge was not listed");
    session.click(QString::fromStdString(sidebar->snapshot().voice_rows.front().element_id));
    CallController& calls = session.root()->call_controller();
    BENCH_CHECK(QTest::qWaitFor([&] { return calls.snapshot_call_state().phase == CallPhase::Connected; }, 90000),
                "the call did not connect");
    const std::string device = ui::port::session_device_id(session.root()->state().session);
    const std::string alice_identity = alice.user_id + ":" + device;
    keys.send_key(alice.user_id, device, lounge, 0, bob_key);

    // Voice activity from the microphone menu, so that the microphone's tone goes out.
    session.click(QStringLiteral("input-audio-menu"));
    session.wait_for(QStringLiteral("quick-push-to-talk"), "visible", true);
    if (session.root()->state().settings.voice_input_mode == VoiceInputMode::PushToTalk) {
      session.click(QStringLiteral("quick-push-to-talk"));
      session.wait_for(QStringLiteral("quick-push-to-talk"), "checked", false);
    }
    session.click(QStringLiteral("input-audio-menu"));
    call_audio::Mouth tone("mic_feed", 440.0);  // steady, as another program plays into a sound card
    BENCH_CHECK(tone.ok(), "could not play into the microphone's sink");
    tone.sound(true);

    // Both ways: the peer hears Tovren's tone (with alice's keys as her device sent them to the
    // peer's), and Tovren hears the peer's.
    std::size_t keys_passed = 0;
    const bool heard_by_peer = QTest::qWaitFor([&] {
      const auto sent = keys.keys_from(alice.user_id, device, lounge);
      for (std::size_t i = keys_passed; i < sent.size(); ++i) peer.set_key(alice_identity, sent[i].key_base64, sent[i].index);
      keys_passed = sent.size();
      return peer.wait_heard(alice_identity, [](const Heard& h) { return is_tone(h, 440.0); }, 0ms).has_value();
    }, 90000);
    BENCH_CHECK(heard_by_peer, "the peer did not hear Tovren's microphone");
    BENCH_CHECK(QTest::qWaitFor([&] {
      const auto speaking = calls.snapshot_call_state().speaking_identities;
      return std::find(speaking.begin(), speaking.end(), bob_identity) != speaking.end();
    }, 60000), "Tovren did not hear the peer");
    QTest::qWait(3000);

    std::fprintf(stderr, "in the call, sound both ways: measuring for %lld s\n", static_cast<long long>(kMeasured.count()));
    const auto before = call_audio::thread_use_by_id();
    const auto started = std::chrono::steady_clock::now();
    // The event loop runs as the program's does: QTest::qWait would wake the window's thread every
    // 10 ms to poll.
    QEventLoop call;
    QTimer::singleShot(std::chrono::milliseconds(kMeasured), &call, &QEventLoop::quit);
    call.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto after = call_audio::thread_use_by_id();
    const bool still_heard = peer.wait_heard(alice_identity, [](const Heard& h) { return is_tone(h, 440.0); }, 5s).has_value();

    // By name; the main thread (its id the process's) is the window's thread.
    struct Use {
      double cpu = 0.0;
      double wakes = 0.0;
    };
    std::map<std::string, Use> by_name;
    for (const auto& [tid, t] : after) {
      const auto was = before.find(tid);
      Use& use = by_name[tid == long(getpid()) ? std::string("window") : t.name];
      use.cpu += t.cpu_seconds - (was == before.end() ? 0.0 : was->second.cpu_seconds);
      use.wakes += double(t.wakes - (was == before.end() ? 0 : was->second.wakes));
    }
    double process = 0, helpers = 0, tovren = 0, tovren_wakes = 0, media = 0, media_wakes = 0;
    for (const auto& [name, use] : by_name) {
      if (use.cpu <= 0.0) continue;
      const double pct = 100.0 * use.cpu / wall, wakes = use.wakes / wall;
      std::fprintf(stderr, "thread %-16s %6.2f %% of a core, %6.0f wakes a second\n", name.c_str(), pct, wakes);
      // Counter names without the spaces some thread names hold ("network_thread ", "Thread (pooled)").
      std::string counter = "thread_" + name;
      std::replace(counter.begin(), counter.end(), ' ', '_');
      state.counters[counter + "_pct"] = pct;
      state.counters[counter + "_wakes"] = wakes;
      process += pct;
      // The bench's helpers: the tone's writer and its PulseAudio connection (libpulse's unnamed
      // main loop; Tovren names each of its own).
      if (name.starts_with("bench-") || name == "threaded-ml") helpers += pct;
      if (name.starts_with("tovren-")) tovren += pct, tovren_wakes += wakes;
      if (call_audio::tovren_threads().contains(name)) media += pct, media_wakes += wakes;
    }
    state.counters["cpu_tovren_threads_pct"] = tovren;
    state.counters["tovren_threads_wakes"] = tovren_wakes;
    state.counters["cpu_own_threads_pct"] = media;
    state.counters["own_threads_wakes"] = media_wakes;
    state.counters["cpu_program_pct"] = process - helpers;
    state.counters["window_thread_pct"] = 100.0 * by_name["window"].cpu / wall;
    BENCH_CHECK(still_heard, "the peer stopped hearing Tovren's microphone");
    session.click(QStringLiteral("voice-disconnect"));
    (void)QTest::qWaitFor([&] { return calls.snapshot_call_state().phase == CallPhase::Idle; }, 30000);
  }
}
BENCHMARK(BM_VoiceCallWholeProgram)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->Repetitions(tovren::bench::runs);

// The window tests' environment (the X server, the application as the program sets it up) is a
// test environment: the benchmarks run inside the one test.
TEST(CallAudioProgramBench, Run) { tovren::bench::run_benchmarks(); }

#undef BENCH_CHECK

}  // namespace
}  // namespace tovren::testing

int main(int argc, char** argv) { return tovren::bench::media_bench_main(argc, argv); }
