// The program at rest: signed in, the workspace shown, no call and no sound playing. Reported: the
// process's CPU time (utime + stime from /proc) per second of wall clock over 60 s, in percent of
// one core, first before any call and then after one call was joined and left; and the audio
// streams the sound server sees open at the end of each window (the speaker's sink inputs, the
// microphone's source outputs). The busiest threads of each window go to standard error.
//
// The real window on the window tests' X server, session bus and keyring, a private PulseAudio
// daemon as the sound server, and for the call the test homeserver, the loopback SFU with its focus
// service and an rtc-node peer already in the voice channel's call, all inside the media tests'
// network namespace (entered by this program's main). The homeserver, the daemon, the SFU and the
// peer are other processes and are not counted. TOVREN_IDLE_SECONDS shortens the windows.
//
//   TOVREN_BENCH_PROGRAM=build/bench/idle_cpu/bench_idle_cpu bench/startup/run_startup_bench
//   (a private session bus with a keyring; the window tests' set-up starts its own X server)
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "media_bench_main.h"
#include "call/call_controller.h"
#include "call_focus.h"
#include "call_membership.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_view.h"

namespace tovren::testing {
namespace {

using namespace std::chrono_literals;

int window_seconds() {
  const char* set = std::getenv("TOVREN_IDLE_SECONDS");
  const int seconds = set ? std::atoi(set) : 60;
  return seconds > 0 ? seconds : 60;
}

// utime + stime of a /proc stat line, in clock ticks; the name (in parentheses) may hold spaces.
long long stat_ticks(const std::string& line, std::string* name = nullptr) {
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return 0;
  if (name) *name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields from the third (state): utime and stime are the 14th and 15th of the line.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

std::string read_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

long long process_ticks() { return stat_ticks(read_line("/proc/self/stat")); }

struct ThreadTicks {
  std::string name;
  long long ticks = 0;
};

std::map<long, ThreadTicks> thread_ticks() {
  std::map<long, ThreadTicks> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    ThreadTicks t;
    t.ticks = stat_ticks(read_line(entry.path() / "stat"), &t.name);
    out[std::atol(entry.path().filename().c_str())] = t;
  }
  return out;
}

// The streams of clients: the daemon's own remapped microphone reads its source without one.
int listed(const test::PulseServer& pulse, const char* what) {
  std::istringstream text(pulse.pactl({"list", "short", what}));
  int count = 0;
  for (std::string line; std::getline(text, line);) {
    std::istringstream fields(line);
    std::string index, device, client;
    if (fields >> index >> device >> client && client != "-") ++count;
  }
  return count;
}

struct Window {
  double cpu_percent = 0;
  int speaker_streams = 0;
  int microphone_streams = 0;
};

// The event loop runs as the program's does (no polling of ours) for the window's length.
Window measure_rest(const test::PulseServer& pulse, const char* label) {
  const int seconds = window_seconds();
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  const auto threads_before = thread_ticks();
  const long long before = process_ticks();
  const auto started = std::chrono::steady_clock::now();
  QEventLoop rest;
  QTimer::singleShot(seconds * 1000, &rest, &QEventLoop::quit);
  rest.exec();
  const long long after = process_ticks();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto threads_after = thread_ticks();

  std::map<std::string, long long> by_name;
  for (const auto& [tid, t] : threads_after) {
    auto was = threads_before.find(tid);
    by_name[t.name] += t.ticks - (was == threads_before.end() ? 0 : was->second.ticks);
  }
  std::vector<std::pair<long long, std::string>> busiest;
  for (const auto& [name, ticks] : by_name)
    if (ticks > 0) busiest.emplace_back(ticks, name);
  std::sort(busiest.rbegin(), busiest.rend());
  std::fprintf(stderr, "%s: %.2f %% of a core over %.0f s; busiest threads:", label, 100.0 * (after - before) / tick / wall, wall);
  for (std::size_t i = 0; i < busiest.size() && i < 6; ++i)
    std::fprintf(stderr, " %s %.2f %%", busiest[i].second.c_str(), 100.0 * busiest[i].first / tick / wall);
  std::fprintf(stderr, "\n");

  Window w;
  w.cpu_percent = 100.0 * static_cast<double>(after - before) / tick / wall;
  w.speaker_streams = listed(pulse, "sink-inputs");
  w.microphone_streams = listed(pulse, "source-outputs");
  return w;
}

#define BENCH_CHECK(condition, text)    \
  do {                                  \
    if (!(condition)) {                 \
      state.SkipWithError(text);        \
      return;                           \
    }                                   \
  } while (0)

void BM_IdleCpu(benchmark::State& state) {
  BENCH_CHECK(network_namespace_problem().empty(), "no network namespace for media");
  Window rest, after_call;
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
              {"power_level_content_override", {{"events", {{member_type, 0}}}}}});
    BENCH_CHECK(!set_membership(hs, bob, "PEERDEV", lounge, focus.focus_url()).empty(), "bob's call membership was refused");
    RtcPeer peer(RtcPeerOptions{focus.sfu_url(), focus.access_token(bob.user_id + ":PEERDEV", lounge), 440, false});
    BENCH_CHECK(peer.wait_joined(), "the peer did not join");

    const TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
    hs.join_room(alice, lounge);
    ui::ChannelSidebar* sidebar = session.root()->channel_sidebar();
    BENCH_CHECK(QTest::qWaitFor([&] {
      const auto& rows = sidebar->snapshot().voice_rows;
      return rows.size() == 1 && rows.front().participant_names.size() == 1 && session.root()->state().call_session_ready;
    }, 30000), "the lounge was not listed with bob in its call");
    const QString row = QString::fromStdString(sidebar->snapshot().voice_rows.front().element_id);
    const auto phase = [&] { return session.root()->call_controller().snapshot_call_state().phase; };

    // Signed in, the room list drawn, nothing arriving: what is still running shows here.
    QTest::qWait(5000);
    rest = measure_rest(pulse, "at rest");

    session.click(row);
    BENCH_CHECK(QTest::qWaitFor([&] { return phase() == CallPhase::Connected; }, 90000), "the call did not connect");
    BENCH_CHECK(QTest::qWaitFor([&] { return sidebar->snapshot().voice_rows.front().participant_names.size() == 2; }, 30000),
                "the user was not listed in the call");
    QTest::qWait(5000);
    session.click(QStringLiteral("voice-disconnect"));
    BENCH_CHECK(QTest::qWaitFor([&] { return phase() == CallPhase::Idle; }, 30000), "the call did not end");
    BENCH_CHECK(QTest::qWaitFor([&] { return sidebar->snapshot().voice_rows.front().participant_names.size() == 1; }, 30000),
                "the user was still listed in the call");
    // The leave's own sound and releases are over by then.
    QTest::qWait(5000);
    after_call = measure_rest(pulse, "after a call");
  }
  state.counters["rest_cpu_pct"] = rest.cpu_percent;
  state.counters["rest_speaker_streams"] = rest.speaker_streams;
  state.counters["rest_microphone_streams"] = rest.microphone_streams;
  state.counters["after_call_cpu_pct"] = after_call.cpu_percent;
  state.counters["after_call_speaker_streams"] = after_call.speaker_streams;
  state.counters["after_call_microphone_streams"] = after_call.microphone_streams;
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->Repetitions(tovren::bench::runs);

// The window tests' environment (the X server, the application as the program sets it up) is a
// test environment: the benchmarks run inside the one test.
TEST(IdleCpuBench, Run) { tovren::bench::run_benchmarks(); }

}  // namespace
}  // namespace tovren::testing

int main(int argc, char** argv) { return tovren::bench::media_bench_main(argc, argv); }
