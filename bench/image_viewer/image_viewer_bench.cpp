// Opening a 4000 x 3000 JPEG in the image viewer of the window under the offscreen platform: the
// time the opening update keeps the UI thread (the picture is decoded off it), and the time from
// the open to the first frame that shows the decoded picture.
#include <QBuffer>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_support.h"
#include "demo_window.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/root/tovren.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

using namespace tovren;
using namespace tovren::ui;
using bench::ms_since;
using Clock = std::chrono::steady_clock;

QString large_jpeg(const QTemporaryDir& dir) {
  QImage image(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 255 / 4000, y * 255 / 3000, (x ^ y) & 0xFF));
  const QString path = dir.filePath("large.jpg");
  image.save(path, "jpeg", 90);
  return path;
}

void BM_OpenLargeJpegInViewer(benchmark::State& state) {
  QQmlApplicationEngine engine;
  const bench::DemoWindow opened = bench::open_demo_window(engine);
  QTemporaryDir dir;
  const QString path = large_jpeg(dir);
  double ui_ms = 0, frame_ms = 0, first_open_ms = -1;
  for (auto _ : state) {
    const auto start = Clock::now();
    opened.root->update([&](RootUpdate& u) {
      ImageViewerState viewer;
      viewer.file = path.toStdString();
      viewer.cached_path = viewer.file;
      u.state.media.image_viewer = std::move(viewer);
      u.state.layers.image_viewer = true;
    });
    ui_ms = ms_since(start);
    QQuickItem* image = nullptr;
    while (!(image = bench::find_item(opened.window->contentItem(), QStringLiteral("viewer-image"))) ||
           image->property("status").toInt() != 1)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    opened.window->grabWindow();  // the frame that draws it
    frame_ms = ms_since(start);
    // Later openings find the decoded picture in the image element's cache.
    if (first_open_ms < 0) first_open_ms = frame_ms;
    state.SetIterationTime(frame_ms / 1000.0);
    opened.root->update([](RootUpdate& u) { close_layer_now(u, "image-viewer"); });
    const auto closed = Clock::now();
    while (ms_since(closed) < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  state.counters["open_update_ms"] = ui_ms;
  state.counters["first_frame_ms"] = frame_ms;
  state.counters["first_open_ms"] = first_open_ms;
}
BENCHMARK(BM_OpenLargeJpegInViewer)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);

}  // namespace
