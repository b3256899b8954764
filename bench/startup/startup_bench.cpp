// Starts `tovren --demo` on the current X display (run it under Xvfb) and measures the time until
// its main window is mapped and viewable, and the program's resident memory at that moment.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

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

void BM_StartupToFirstWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY: run under Xvfb (xvfb-run -a build/bench/startup/bench_startup)");
    return;
  }
  long rss = 0;
  for (auto _ : state) {
    pid_t pid = 0;
    char exe[] = TOVREN_EXECUTABLE;
    char demo[] = "--demo";
    char* argv[] = {exe, demo, nullptr};
    auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, exe, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("could not start tovren");
      return;
    }
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      shown = window_shown(pid);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rss = resident_kib(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    if (!shown) {
      state.SkipWithError("the window did not appear within 30 s");
      return;
    }
    state.SetIterationTime(elapsed);
  }
  state.counters["rss_mib"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_StartupToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
