// The window's part of a screen share: while the own screen is shared, the call view's refresh
// (every 66 ms) turns the newest captured frame into the picture its tile draws. Per frame of a
// 1600 × 1000 screen: the time to make that picture at the frame's full size (as a remote share's
// picture is made) and fitted into the own share's preview box, and what that costs the window's
// thread in % of a core at the refresh's 15 pictures a second. The own preview is timed twice: with
// a fresh buffer for each picture, and as the call view's refresh makes it, from the buffers of the
// pictures no longer shown (the newest picture held until the next replaces it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "ui/media/pixel_buffers.h"

namespace {

using namespace tovren::ui;

constexpr std::uint32_t kPreviewWidth = 1600, kPreviewHeight = 1000;
constexpr double kPicturesPerSecond = 1000.0 / 66.0;

void run(benchmark::State& state, bool fitted, bool reused = false) {
  std::vector<std::uint8_t> rgba(std::size_t{kPreviewWidth} * kPreviewHeight * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 7 / 5);
  auto pool = reused ? std::make_shared<media::PictureBufferPool>() : nullptr;
  std::shared_ptr<const QImage> shown;
  double seconds = 0;
  std::size_t pictures = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto image = fitted ? media::bgra_image_from_rgba_fitted(kPreviewWidth, kPreviewHeight, rgba, 960, 960, pool.get())
                        : media::bgra_image_from_rgba(kPreviewWidth, kPreviewHeight, rgba);
    auto picture = std::make_shared<const QImage>(media::owning_image(std::move(*image), pool));
    benchmark::DoNotOptimize(picture);
    shown = std::move(picture);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++pictures;
  }
  state.counters["picture_ms"] = 1000.0 * seconds / double(pictures);
  state.counters["window_thread_pct"] = 100.0 * seconds / double(pictures) * kPicturesPerSecond;
}

void BM_SharePicture_FullSize(benchmark::State& state) { run(state, false); }
void BM_SharePicture_OwnPreview(benchmark::State& state) { run(state, true); }
void BM_SharePicture_OwnPreviewReusedBuffers(benchmark::State& state) { run(state, true, true); }
BENCHMARK(BM_SharePicture_FullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(tovren::bench::runs);
BENCHMARK(BM_SharePicture_OwnPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(tovren::bench::runs);
BENCHMARK(BM_SharePicture_OwnPreviewReusedBuffers)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(tovren::bench::runs);

}  // namespace
