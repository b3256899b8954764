// The entry of the window benchmarks: the heap kept as the program keeps it, the offscreen platform
// and the Basic style the window tests use, then every benchmark of the program.
#include <QGuiApplication>
#include <QQuickStyle>
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "base/heap_tops.h"

int main(int argc, char** argv) {
  tovren::keep_heap_tops_small();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  benchmark::Initialize(&argc, argv);
  tovren::bench::run_benchmarks();
  benchmark::Shutdown();
  return 0;
}
