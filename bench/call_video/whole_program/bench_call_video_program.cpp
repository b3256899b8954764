// The whole program while it shares a screen: signed in through the real window, in a voice
// channel's call with an rtc-node peer, the share started from the window's share control and
// picker. Reported: the CPU of every thread of this process (/proc/self/task/*/stat) per second of
// wall clock over 20 s of sharing, in % of one core, by thread name; the window's thread (the
// program's main thread, which runs the view refresh and the scene) and Qt's render thread on their
// own; the process less the bench's own painter.
//
// The shared screen is an X server of its own (the window stays on the window tests' one) of the
// benchmark's size, on which a painter thread moves a box of colour across a grey desktop 30 times
// a second, as a window dragged over a still screen: the encoder has a change to code in every
// frame, the capture a whole screen to read. Cases: 1600 × 1000 at the share's default 15 frames a
// second and at 30, and 1920 × 1080 at 30. The peer decodes the share before the clock starts.
//
// The homeserver, the SFU, the peer, the X servers and the PulseAudio daemon are other processes
// and are not counted. Run as the window tests run (a private session bus with a keyring):
//   TOVREN_BENCH_PROGRAM=build/bench/call_video/bench_call_video_program bench/startup/run_startup_bench
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "media_bench_main.h"
#include "call/call_controller.h"
#include "call/voice_session.h"
#include "call_focus.h"
#include "call_membership.h"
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

constexpr auto kMeasured = 20s;

// utime + stime of a /proc stat line, in clock ticks; the name (in parentheses) may hold spaces.
long long stat_ticks(const std::string& line, std::string* name) {
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return 0;
  *name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

struct ThreadTicks {
  std::string name;
  long long ticks = 0;
};

std::map<long, ThreadTicks> thread_ticks() {
  std::map<long, ThreadTicks> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    std::getline(in, line);
    ThreadTicks t;
    t.ticks = stat_ticks(line, &t.name);
    out[std::atol(entry.path().filename().c_str())] = t;
  }
  return out;
}

// An X server of the shared screen's size; the window's own server stays in DISPLAY.
class SharedScreenServer {
 public:
  SharedScreenServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') display_ += c;
    ::close(fds[0]);
    if (!display_.empty()) display_ = ":" + display_;
  }
  ~SharedScreenServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Moves a 400 × 300 box of changing colour across a grey screen, 30 times a second.
class Painter {
 public:
  explicit Painter(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::uint16_t w = screen->width_in_pixels, h = screen->height_in_pixels;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window_);
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, window_, 0, nullptr);
    xcb_flush(connection_);
    ok_ = true;
    thread_ = std::thread([this, w, h] {
      pthread_setname_np(pthread_self(), "bench-painter");
      for (std::uint32_t n = 0; !stop_.load(); ++n) {
        const std::uint32_t grey[] = {0x808080};
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, grey);
        const xcb_rectangle_t all{0, 0, w, h};
        xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &all);
        const std::uint32_t colour[] = {(n * 0x050301u) & 0xffffffu};
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, colour);
        const xcb_rectangle_t box{std::int16_t((n * 8) % (w - 400u)), std::int16_t((n * 5) % (h - 300u)), 400, 300};
        xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &box);
        xcb_flush(connection_);
        std::this_thread::sleep_for(33ms);
      }
    });
  }
  ~Painter() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (connection_) xcb_disconnect(connection_);
  }
  bool ok() const { return ok_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

#define BENCH_CHECK(condition, text) \
  do {                               \
    if (!(condition)) {              \
      state.SkipWithError(text);     \
      return;                        \
    }                                \
  } while (0)

void BM_ScreenShareWholeProgram(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const bool thirty = state.range(2) == 30;
  BENCH_CHECK(network_namespace_problem().empty(), "no network namespace for media");
  for (auto _ : state) {
    test::PulseServer pulse;
    BENCH_CHECK(pulse.ready(), "the PulseAudio daemon did not start");
    pulse.pactl({"set-default-sink", "speakers"});
    pulse.pactl({"set-default-source", "microphone"});
    SharedScreenServer screen(width, height);
    BENCH_CHECK(!screen.display().empty(), "the shared screen's X server did not start");
    Painter painter(screen.display());
    BENCH_CHECK(painter.ok(), "could not draw on the shared screen");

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
      return rows.size() == 1 && session.root()->state().call_session_ready;
    }, 30000), "the lounge was not listed");
    session.click(QString::fromStdString(sidebar->snapshot().voice_rows.front().element_id));
    BENCH_CHECK(QTest::qWaitFor([&] { return session.root()->call_controller().snapshot_call_state().phase == CallPhase::Connected; },
                                90000),
                "the call did not connect");

    session.click(QStringLiteral("share-screen"));
    session.wait_for(QStringLiteral("share-picker-panel"), "visible", true);
    if (thirty) {
      session.click(QStringLiteral("share-settings"));
      session.click(QStringLiteral("share-frame-rate"));
      session.wait_for(QStringLiteral("share-frame-rate-option-1"), "visible", true);
      session.click(QStringLiteral("share-frame-rate-option-1"));
      session.wait_for(QStringLiteral("share-summary"), "text", QStringLiteral("Original resolution · 30 fps"));
    }
    // The capture opens the X server DISPLAY names when it starts; the window keeps its own.
    const std::string window_display = std::getenv("DISPLAY");
    setenv("DISPLAY", screen.display().c_str(), 1);
    session.click(QStringLiteral("share-continue"));
    const std::string alice_identity = alice.user_id + ":" + ui::port::session_device_id(session.root()->state().session);
    std::optional<Seen> seen;
    (void)QTest::qWaitFor([&] {
      seen = peer.wait_seen(alice_identity, "screenshare", [&](const Seen& s) { return s.width == width && s.height == height; }, 0ms);
      return seen.has_value();
    }, 90000);
    setenv("DISPLAY", window_display.c_str(), 1);
    BENCH_CHECK(seen, ("the peer did not decode the share: " + session.root()->state().status_text).c_str());
    QTest::qWait(3000);

    std::fprintf(stderr, "sharing %dx%d at %d frames a second: measuring for %lld s\n", width, height, thirty ? 30 : 15,
                 static_cast<long long>(kMeasured.count()));
    const double tick = double(sysconf(_SC_CLK_TCK));
    const auto before = thread_ticks();
    const auto started = std::chrono::steady_clock::now();
    // The event loop runs as the program's does: QTest::qWait would wake the window's thread every
    // 10 ms to poll.
    QEventLoop sharing;
    QTimer::singleShot(std::chrono::milliseconds(kMeasured), &sharing, &QEventLoop::quit);
    sharing.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto after = thread_ticks();

    // The main thread (its id the process's) is the window's thread.
    std::map<std::string, long long> by_name;
    for (const auto& [tid, t] : after) {
      const auto was = before.find(tid);
      by_name[tid == long(getpid()) ? std::string("window") : t.name] += t.ticks - (was == before.end() ? 0 : was->second.ticks);
    }
    double process = 0, helpers = 0;
    for (const auto& [name, ticks] : by_name) {
      if (ticks <= 0) continue;
      const double pct = 100.0 * double(ticks) / tick / wall;
      std::fprintf(stderr, "thread %-16s %6.2f %% of a core\n", name.c_str(), pct);
      // Counter names without the spaces some thread names hold ("network_thread ", "Thread (pooled)").
      std::string counter = "thread_" + name + "_pct";
      std::replace(counter.begin(), counter.end(), ' ', '_');
      state.counters[counter] = pct;
      process += pct;
      if (name.starts_with("bench-")) helpers += pct;
    }
    state.counters["cpu_program_pct"] = process - helpers;
    state.counters["window_thread_pct"] = 100.0 * double(by_name["window"]) / tick / wall;
    state.counters["render_thread_pct"] = 100.0 * double(by_name["QSGRenderThread"]) / tick / wall;
    session.click(QStringLiteral("share-screen"));
    (void)QTest::qWaitFor([&] { return !session.root()->call_controller().snapshot_call_state().screen_sharing; }, 30000);
  }
}
BENCHMARK(BM_ScreenShareWholeProgram)->Args({1600, 1000, 15})->Args({1600, 1000, 30})->Args({1920, 1080, 30})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()
    ->Repetitions(tovren::bench::runs);

// The window tests' environment (the X server, the application as the program sets it up) is a
// test environment: the benchmarks run inside the one test.
TEST(CallVideoProgramBench, Run) { tovren::bench::run_benchmarks(); }

}  // namespace
}  // namespace tovren::testing

int main(int argc, char** argv) { return tovren::bench::media_bench_main(argc, argv); }
