// Program start as a user meets it, on the current X display (run it through
// bench/startup/run_startup_bench, which gives it Xvfb, a private bus and a keyring):
// - a saved session whose stores hold 1,000 rooms, against a homeserver that answers slowly: exec
//   to the first frame drawn after the room list reached the workspace (the program reports it
//   with TOVREN_PROFILE_STARTUP), how long after exec the window's first frame came and how long
//   after it the list's frame, and resident memory 3 s later;
// - `tovren --demo`: exec to its main window mapped and viewable, and resident memory then;
// - the floor beside both: a bare Qt Quick window with one Rectangle (floor_window.cpp), `tovren
//   --demo` and the saved session started in turn within each round, exec to each one's first frame
//   showing the workspace, with Tovren minus the floor; medians over the rounds, because a loaded
//   machine moves single starts by tens of milliseconds; TOVREN_STARTUP_COMPARE, the path of another
//   build's tovren, adds its demo and restore to the same rounds (before and after a change).
// The saved session is made once, before the runs, by signing in through the session port, saving
// it in the Secret Service and syncing the 1,000 rooms into its stores.
#include <QCoreApplication>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_homeserver.h"
#include "ui/root/main_window.h"
#include "ui/session_port/accounts.h"
#include "ui/session_port/loops.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int room_count = 1000;
constexpr auto homeserver_delay = 2000ms;

template <typename T>
T run(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// True once a viewable top-level window titled "Tovren" of that process exists.
bool window_shown(pid_t pid) {
  std::string cmd = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^Tovren$' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The XDG folders of the bench, the test homeserver and the saved session in them.
struct SavedWorkspace {
  std::filesystem::path home;
  std::unique_ptr<tovren::testing::TestHomeserver> hs;
  std::string error;

  SavedWorkspace() {
    char pattern[] = "/tmp/tovren-bench-startup.XXXXXX";
    home = mkdtemp(pattern);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      std::filesystem::create_directories(home / name);
      ::setenv(name, (home / name).c_str(), 1);
    }
    try {
      make();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  ~SavedWorkspace() {
    hs.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }

  void make() {
    using namespace tovren;
    hs = std::make_unique<testing::TestHomeserver>();
    auto me = hs->register_user("bench", "pw-bench");
    for (int i = 0; i < room_count; ++i) {
      std::string room = hs->create_room(me, {{"name", "channel-" + std::to_string(i)}});
      hs->send_message(me, room, "The first message of channel " + std::to_string(i));
    }
    auto signed_in = run(ui::port::sign_in(hs->base_url(), "bench", "pw-bench"));
    if (!signed_in.value) throw std::runtime_error("sign-in: " + signed_in.value.error().text);
    ui::SessionHandle session = signed_in.value->session;
    auto saved = run(ui::port::save_session(session));
    if (saved.value.warning) throw std::runtime_error("save: " + *saved.value.warning);
    if (!saved.value.accounts) throw std::runtime_error("save: no account list");

    // One healthy sync brings the rooms into the stores.
    ui::SyncLoopEnds ends = ui::start_sync_loop(session);
    for (;;) {
      auto report = run(ends.next_report());
      if (!report) throw std::runtime_error("the sync loop ended");
      if (!*report) break;
      if ((*report)->kind != ui::ConnectionStatus::Kind::Syncing) throw std::runtime_error("sync: " + (*report)->detail);
    }
    auto rooms = run(ui::load_rooms(session));
    if (!rooms.value) throw std::runtime_error("room list: " + rooms.value.error().full_text());
    if (rooms.value->size() < room_count) throw std::runtime_error("only " + std::to_string(rooms.value->size()) + " rooms synced");
    ui::stop_sync_loop(session);
    ends = {};
    saved.value.session.reset();
    signed_in.value->session.reset();
    session.reset();
    // The session's locks go on its own thread; let it finish before the program opens the stores.
    for (int i = 0; i < 100; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
    hs->set_fault({{"delay_ms", std::chrono::milliseconds(homeserver_delay).count()}});
  }
};

SavedWorkspace& saved_workspace() {
  static SavedWorkspace w;  // its folders and homeserver go at exit
  return w;
}

// Starts the program with `args`, its standard error on a pipe when `err` is given.
// TOVREN_BENCH_WRAP (words split at spaces, e.g. "perf record -g -o /tmp/startup.data --") goes in
// front of the program, for profiling a start.
pid_t spawn(std::vector<std::string> args, int* err, const char* program = TOVREN_EXECUTABLE) {
  std::vector<std::string> words;
  if (const char* wrap = std::getenv("TOVREN_BENCH_WRAP")) {
    std::string text = wrap;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      if (end > at) words.push_back(text.substr(at, end - at));
      at = end + 1;
    }
  }
  words.push_back(program);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (err) {
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (err) {
    ::close(fds[1]);
    *err = fds[0];
  }
  return pid;
}

// Reads the program's standard error until `line` appears or the deadline passes; `buffer` keeps
// what was read, so a later wait finds a line that came in the same read.
bool wait_for_line(int fd, const std::string& line, Clock::time_point deadline, std::string& seen, std::string& buffer) {
  for (;;) {
    if (buffer.find(line + "\n") != std::string::npos) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    if (buffer.find(line + "\n") != std::string::npos) return true;
    seen = buffer.size() > 2000 ? buffer.substr(buffer.size() - 2000) : buffer;
  }
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Whether the saved session both restore benchmarks start from is there; without a display, a
// session bus or the session itself the run is skipped with the reason.
bool saved_workspace_ready(benchmark::State& state) {
  if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    state.SkipWithError("needs X and a session bus with a keyring: run bench/startup/run_startup_bench");
    return false;
  }
  const SavedWorkspace& w = saved_workspace();
  if (!w.error.empty()) {
    state.SkipWithError(("the saved session could not be made: " + w.error).c_str());
    return false;
  }
  return true;
}

void BM_SavedSessionToWorkspaceFrame(benchmark::State& state) {
  if (!saved_workspace_ready(state)) return;
  ::setenv("TOVREN_PROFILE_STARTUP", "1", 1);
  long frame_rss = 0, later_rss = 0;
  double after_window_ms = 0, window_ms = 0;
  for (auto _ : state) {
    int err = -1;
    auto start = Clock::now();
    pid_t pid = spawn({}, &err);
    if (pid < 0) {
      state.SkipWithError("could not start tovren");
      return;
    }
    std::string seen, buffer;
    const bool window = wait_for_line(err, "tovren: first window frame", start + 30s, seen, buffer);
    const auto window_at = Clock::now();
    window_ms = std::chrono::duration<double, std::milli>(window_at - start).count();
    bool shown = window && wait_for_line(err, "tovren: first workspace frame", start + 30s, seen, buffer);
    auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    after_window_ms = std::chrono::duration<double, std::milli>(Clock::now() - window_at).count();
    frame_rss = resident_kib(pid);
    // The rest of its standard error is drained, so that no write of the program blocks.
    std::thread drain([err] {
      char chunk[4096];
      while (read(err, chunk, sizeof chunk) > 0) {
      }
    });
    std::this_thread::sleep_for(3s);
    later_rss = resident_kib(pid);
    stop(pid);
    drain.join();
    ::close(err);
    if (!shown) {
      state.SkipWithError(("no workspace frame within 30 s; the program wrote: " + seen).c_str());
      return;
    }
    state.SetIterationTime(elapsed);
  }
  ::unsetenv("TOVREN_PROFILE_STARTUP");
  // From the window's first frame to the frame with the cached room list; a start whose restore
  // answered before the window was drawn draws the list in that first frame.
  state.counters["cached_list_after_window_ms"] = after_window_ms;
  state.counters["window_frame_after_exec_ms"] = window_ms;
  state.counters["rss_mib_at_frame"] = static_cast<double>(frame_rss) / 1024.0;
  state.counters["rss_mib_3s_later"] = static_cast<double>(later_rss) / 1024.0;
}
BENCHMARK(BM_SavedSessionToWorkspaceFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_DemoToFirstWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY: run bench/startup/run_startup_bench");
    return;
  }
  long rss = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    pid_t pid = spawn({"--demo"}, nullptr);
    if (pid < 0) {
      state.SkipWithError("could not start tovren");
      return;
    }
    bool shown = false;
    while (!shown && Clock::now() - start < 30s) {
      shown = window_shown(pid);
      if (!shown) std::this_thread::sleep_for(5ms);
    }
    auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    rss = resident_kib(pid);
    stop(pid);
    if (!shown) {
      state.SkipWithError("the window did not appear within 30 s");
      return;
    }
    state.SetIterationTime(elapsed);
  }
  state.counters["rss_mib"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_DemoToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// Exec to the line the program writes on its first frame showing what it is started for; nullopt
// when it did not come within 30 s (`seen` has what the program wrote). The program runs on a
// moment after the line before it is stopped, as a start the user meets follows one that did not
// end at its first frame: what a start leaves for the next (the icons it drew) is written by then.
std::optional<double> start_to_line(const std::vector<std::string>& args, const char* program, const std::string& line,
                                    std::string& seen) {
  int err = -1;
  auto start = Clock::now();
  pid_t pid = spawn(args, &err, program);
  if (pid < 0) return std::nullopt;
  std::string buffer;
  const bool shown = wait_for_line(err, line, start + 30s, seen, buffer);
  auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (shown) std::this_thread::sleep_for(250ms);
  stop(pid);
  ::close(err);
  if (!shown) return std::nullopt;
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// TOVREN_STARTUP_ROUNDS rounds (15 when unset) of the three starts, each round in a turned order so
// that none of them always follows the same one. The iteration's time is the demo's median.
void BM_StartupAgainstFloor(benchmark::State& state) {
  if (!saved_workspace_ready(state)) return;
  int rounds = 15;
  if (const char* text = std::getenv("TOVREN_STARTUP_ROUNDS")) rounds = std::max(1, std::atoi(text));
  ::setenv("TOVREN_PROFILE_STARTUP", "1", 1);
  struct Start {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string line;
    std::vector<double> ms;
  };
  std::vector<Start> starts = {
      {"floor", FLOOR_EXECUTABLE, {}, "floor: first frame", {}},
      {"demo", TOVREN_EXECUTABLE, {"--demo"}, "tovren: first window frame", {}},
      {"restore", TOVREN_EXECUTABLE, {}, "tovren: first workspace frame", {}},
  };
  const char* compared = std::getenv("TOVREN_STARTUP_COMPARE");
  if (compared) {
    starts.push_back({"compared_demo", compared, {"--demo"}, "tovren: first window frame", {}});
    starts.push_back({"compared_restore", compared, {}, "tovren: first workspace frame", {}});
  }
  // The floor draws as Tovren does: where Tovren picks Qt Quick's software renderer (no GPU render
  // node), a floor on Mesa's CPU GL would be slower than the least Tovren could do.
  const bool software = !std::getenv("QT_QUICK_BACKEND") && !tovren::ui::has_render_node("/dev/dri");
  const double load_before = tovren::bench::one_minute_load();
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t k = 0; k < starts.size(); ++k) {
        Start& s = starts[(k + static_cast<std::size_t>(round)) % starts.size()];
        std::string seen;
        const bool is_floor = &s == &starts[0];
        if (is_floor && software) ::setenv("QT_QUICK_BACKEND", "software", 1);
        auto ms = start_to_line(s.args, s.program, s.line, seen);
        if (is_floor && software) ::unsetenv("QT_QUICK_BACKEND");
        if (!ms) {
          ::unsetenv("TOVREN_PROFILE_STARTUP");
          state.SkipWithError((std::string(s.name) + ": no first frame within 30 s; it wrote: " + seen).c_str());
          return;
        }
        s.ms.push_back(*ms);
      }
    }
    state.SetIterationTime(median(starts[1].ms) / 1000.0);
  }
  ::unsetenv("TOVREN_PROFILE_STARTUP");
  const double floor_ms = median(starts[0].ms);
  for (const Start& s : starts) {
    state.counters[std::string(s.name) + "_median_ms"] = median(s.ms);
    state.counters[std::string(s.name) + "_min_ms"] = *std::min_element(s.ms.begin(), s.ms.end());
  }
  state.counters["demo_minus_floor_ms"] = median(starts[1].ms) - floor_ms;
  state.counters["restore_minus_floor_ms"] = median(starts[2].ms) - floor_ms;
  if (compared) {
    state.counters["compared_demo_minus_floor_ms"] = median(starts[3].ms) - floor_ms;
    state.counters["compared_restore_minus_floor_ms"] = median(starts[4].ms) - floor_ms;
  }
  state.counters["rounds"] = rounds;
  state.counters["load_1min_before"] = load_before;
  state.counters["load_1min_after"] = tovren::bench::one_minute_load();
}
BENCHMARK(BM_StartupAgainstFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  tovren::bench::run_benchmarks();
  benchmark::Shutdown();
  return 0;
}
