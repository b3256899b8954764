// The camera half: a 1280×720 camera at 30 frames a second (the generated camera, delivering MJPEG
// as webcams do at this size, or YUYV) through open_camera_stream, its frame callback and the frame
// broadcast to next_camera_frame, then handed to the encoder's I420 conversion, all on the real
// camera code. Capture is the instant the camera layer hands the buffer to the callback; the frame is
// handed to the encoder when its I420 conversion is done.
//
// BM_Camera720p: 10 seconds at the camera's pace: frames per second, capture to encoder p50 and
// p99, frames lost, and the process's CPU time per second of wall clock (all threads: the capture
// thread's decoding and the consumer's conversion).
// BM_Camera720pDecode: the capacity of one core: decode and conversion back to back, frames per
// second on one thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <mutex>

#include "bench_support.h"
#include "call_video_bench.h"
#include "generated_camera.h"
#include "video/camera.h"
#include "video/test_seams.h"

using namespace tovren;
using namespace tovren::video;
using steady = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kCameraWidth = 1280, kCameraHeight = 720;
constexpr auto kRun = std::chrono::seconds(10);

CameraSourceFormat format_of(const benchmark::State& state) {
  return state.range(0) == 0 ? CameraSourceFormat::Mjpeg : CameraSourceFormat::Yuyv;
}

void BM_Camera720p(benchmark::State& state) {
  const auto format = format_of(state);
  state.SetLabel(camera_format_name(format));
  std::mutex mutex;
  std::deque<steady::time_point> captured;  // capture instants of the frames not yet taken
  std::uint64_t captures = 0;
  GeneratedCameraOptions options;
  options.width = kCameraWidth;
  options.height = kCameraHeight;
  options.fps = 30;
  options.format = format;
  options.on_capture = [&] {
    std::lock_guard lock(mutex);
    captured.push_back(steady::now());
    ++captures;
  };
  install_camera_layer(generated_camera_layer(options));

  for (auto _ : state) {
    auto stream = open_camera_stream(std::nullopt);
    if (!stream) {
      state.SkipWithError(stream.error().full_text().c_str());
      break;
    }
    const CameraFrames frames = (*stream)->frames;
    bench::I420Picture picture;
    std::vector<double> latencies_ms;
    std::uint64_t taken = 0;
    // The first frame starts the clock, as a publication starts when its first frame is there.
    auto first = next_camera_frame(frames, steady::now() + std::chrono::seconds(5));
    if (first.kind != NextCameraFrame::Kind::Frame) {
      state.SkipWithError("the camera gave no first frame");
      break;
    }
    {
      std::lock_guard lock(mutex);
      captured.clear();
      captures = 0;
    }
    const auto start = steady::now();
    const double cpu_start = bench::cpu_seconds();
    while (steady::now() - start < kRun) {
      auto next = next_camera_frame(frames, steady::now() + std::chrono::seconds(1));
      if (next.kind != NextCameraFrame::Kind::Frame) continue;
      bench::hand_to_encoder(next.frame, picture);
      const auto handed = steady::now();
      ++taken;
      std::lock_guard lock(mutex);
      // Frames reach the consumer in capture order; a capture whose frame was lost (a lagging
      // consumer skips) would pair wrongly, so the count of lost frames is reported beside.
      if (!captured.empty()) {
        latencies_ms.push_back(std::chrono::duration<double, std::milli>(handed - captured.front()).count());
        captured.pop_front();
      }
    }
    const double wall = std::chrono::duration<double>(steady::now() - start).count();
    const double cpu = bench::cpu_seconds() - cpu_start;
    std::uint64_t captured_total = 0;
    {
      std::lock_guard lock(mutex);
      captured_total = captures;
    }
    stream->reset();
    state.counters["fps"] = double(taken) / wall;
    state.counters["p50_ms"] = bench::percentile(latencies_ms, 0.50);
    state.counters["p99_ms"] = bench::percentile(latencies_ms, 0.99);
    state.counters["cpu_ms_per_s"] = cpu / wall * 1000.0;
    // In flight at the end (at most one) is not lost.
    state.counters["lost"] = double(captured_total > taken + 1 ? captured_total - taken - 1 : 0);
  }
  install_camera_layer(nullptr);
}

void BM_Camera720pDecode(benchmark::State& state) {
  const auto format = format_of(state);
  state.SetLabel(camera_format_name(format));
  // The bytes the generated camera delivers, fed to the frame callback directly.
  const std::vector<std::uint8_t> bytes = generated_camera_bytes(kCameraWidth, kCameraHeight, format);
  CameraCallbackState callback;
  callback.enabled = std::make_shared<std::atomic<bool>>(true);
  callback.health = new_capture_health();
  callback.latest_frame = std::make_shared<LatestFrameSlot>();
  FrameReceiver receiver = callback.sender.subscribe();
  bench::I420Picture picture;
  for (auto _ : state) {
    decode_camera_frame(callback, CameraBuffer{bytes, kCameraWidth, kCameraHeight, format});
    auto got = receiver.receive_until(steady::now());
    if (got.kind != FrameReceive::Kind::Frame) {
      state.SkipWithError("a frame did not decode");
      break;
    }
    bench::hand_to_encoder(got.frame, picture);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Camera720p)->Arg(0)->Arg(1)->ArgName("format")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()
    ->Repetitions(tovren::bench::runs);
BENCHMARK(BM_Camera720pDecode)->Arg(0)->Arg(1)->ArgName("format")->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);
