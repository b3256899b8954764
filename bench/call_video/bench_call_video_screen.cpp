// The screen half of the call video benchmark: a screen share at 30 frames a second from start to the
// frames a subscription hands on, which is where the share's publisher passes them to the encoder.
//
// Capture to hand-off: from the moment the capture thread asks its source for a picture to the moment
// next_screen_share_frame returns the converted (and, when limited, resampled) frame; capture to
// encoder: on to the end of the frame's I420 conversion, the picture the encoder takes (the frame
// task's push_rgba_frame); p50 and p99 over every frame of a 10-second share. Frames per second:
// frames handed to the encoder per second of the share. CPU: this process's CPU time (all threads,
// CLOCK_PROCESS_CPUTIME_ID) per second of wall clock while the share runs; the X server's own work
// is another process and not counted.
//
// X11_1080p reads the 1920×1080 screen of the X server in DISPLAY through MIT-SHM with the pointer
// drawn in (without DISPLAY it starts an Xvfb of that size); X11_1600x1000 the same of an Xvfb of
// 1600×1000 it starts, the whole-program bench's screen; Scaled_1440p_to_1080p feeds 2560×1440
// pictures from memory through the 1080p limit, the resampling a larger screen costs.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "call_video_bench.h"
#include "video/screen_capture.h"
#include "video/x11_screen_source.h"

using namespace tovren;
using namespace tovren::video;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

constexpr auto kShareLength = 10s;

// When each delivered picture was asked for, in order; the subscriber takes them in the same order.
struct CaptureTimes {
  std::mutex mutex;
  std::deque<steady::time_point> asked;
};

class TimedSource final : public ScreenSource {
 public:
  TimedSource(std::unique_ptr<ScreenSource> inner, std::shared_ptr<CaptureTimes> times) : inner_(std::move(inner)), times_(std::move(times)) {}
  CaptureResult capture() override {
    const auto asked = steady::now();
    CaptureResult result = inner_->capture();
    if (result.kind == CaptureResult::Kind::Frame) {
      std::lock_guard lock(times_->mutex);
      times_->asked.push_back(asked);
    }
    return result;
  }

 private:
  std::unique_ptr<ScreenSource> inner_;
  std::shared_ptr<CaptureTimes> times_;
};

// 2560 × 1440 BGRX pictures held in memory.
class MemorySource final : public ScreenSource {
 public:
  MemorySource() : bytes_(2560 * 1440 * 4) {
    for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = std::uint8_t(i * 7 / 5);
  }
  CaptureResult capture() override {
    bytes_[0] = std::uint8_t(++n_);
    return {CaptureResult::Kind::Frame, {bytes_.data(), bytes_.size(), 2560, 1440, 2560 * 4}};
  }

 private:
  std::vector<std::uint8_t> bytes_;
  int n_ = 0;
};

// The X server the share reads, named by display(): for 1920 × 1080 the one in DISPLAY when there
// is one, else (and for any other size) an Xvfb of that size of its own, for one run.
class OwnXServer {
 public:
  explicit OwnXServer(int width = 1920, int height = 1080) {
    const bool default_size = width == 1920 && height == 1080;
    if (const char* d = std::getenv("DISPLAY"); default_size && d && *d) {
      display_ = d;
      return;
    }
    int number = 700;
    while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
    display_ = ":" + std::to_string(number);
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i) std::this_thread::sleep_for(50ms);
  }
  ~OwnXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

void run_share(benchmark::State& state, ShareResolution resolution, std::function<Result<std::unique_ptr<ScreenSource>>()> open) {
  for (auto _ : state) {
    auto times = std::make_shared<CaptureTimes>();
    auto capture = start_screen_capture(ShareFrameRate::Fps30, resolution,
                                        [&](const CaptureStopFlag&) -> Result<std::unique_ptr<ScreenSource>> {
                                          auto inner = open();
                                          if (!inner) return std::unexpected(inner.error());
                                          return std::unique_ptr<ScreenSource>(std::make_unique<TimedSource>(std::move(*inner), times));
                                        });
    if (!capture) return state.SkipWithError(capture.error().full_text().c_str());
    ScreenShareFrames frames = subscribe_screen_share_frames(**capture);
    // The first frame starts the clock: the share is running from here.
    if (!next_screen_share_frame(frames, steady::now() + 10s)) return state.SkipWithError("no first frame");
    {
      std::lock_guard lock(times->mutex);
      times->asked.clear();
    }
    std::vector<double> handoff_ms, encoder_ms;
    bench::I420Picture picture;
    std::uint32_t width = 0, height = 0;
    const double cpu_start = bench::cpu_seconds();
    const auto start = steady::now();
    const auto end = start + kShareLength;
    while (steady::now() < end) {
      auto frame = next_screen_share_frame(frames, end);
      if (!frame) break;
      const auto handed = steady::now();
      if (!bench::hand_to_encoder(*frame, picture)) return state.SkipWithError("the I420 conversion refused the frame");
      const auto encoded = steady::now();
      std::lock_guard lock(times->mutex);
      if (times->asked.empty()) continue;
      handoff_ms.push_back(std::chrono::duration<double, std::milli>(handed - times->asked.front()).count());
      encoder_ms.push_back(std::chrono::duration<double, std::milli>(encoded - times->asked.front()).count());
      times->asked.pop_front();
      width = frame->width;
      height = frame->height;
    }
    const double wall = std::chrono::duration<double>(steady::now() - start).count();
    const double cpu = bench::cpu_seconds() - cpu_start;
    capture->reset();
    if (handoff_ms.empty()) return state.SkipWithError("no frame was handed off");
    state.counters["fps"] = double(handoff_ms.size()) / wall;
    state.counters["handoff_p50_ms"] = bench::percentile(handoff_ms, 0.50);
    state.counters["handoff_p99_ms"] = bench::percentile(handoff_ms, 0.99);
    state.counters["encoder_p50_ms"] = bench::percentile(encoder_ms, 0.50);
    state.counters["encoder_p99_ms"] = bench::percentile(encoder_ms, 0.99);
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    state.counters["width"] = width;
    state.counters["height"] = height;
  }
}

void BM_ScreenShare_X11_1080p(benchmark::State& state) {
  OwnXServer server;
  run_share(state, ShareResolution::Native, [&] { return open_x11_screen_source(server.display()); });
}
BENCHMARK(BM_ScreenShare_X11_1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()
    ->Repetitions(tovren::bench::runs);

// The whole-program bench's 1600 × 1000 screen at 30 frames a second, on an Xvfb of its own.
void BM_ScreenShare_X11_1600x1000(benchmark::State& state) {
  OwnXServer server(1600, 1000);
  run_share(state, ShareResolution::Native, [&] { return open_x11_screen_source(server.display()); });
}
BENCHMARK(BM_ScreenShare_X11_1600x1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()
    ->Repetitions(tovren::bench::runs);

void BM_ScreenShare_Scaled_1440p_to_1080p(benchmark::State& state) {
  run_share(state, ShareResolution::FullHd,
            [] { return Result<std::unique_ptr<ScreenSource>>(std::unique_ptr<ScreenSource>(std::make_unique<MemorySource>())); });
}
BENCHMARK(BM_ScreenShare_Scaled_1440p_to_1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()
    ->Repetitions(tovren::bench::runs);

}  // namespace

int main(int argc, char** argv) { return tovren::bench::benchmark_main(argc, argv); }
