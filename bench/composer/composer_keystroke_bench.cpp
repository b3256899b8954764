// A keystroke in the composer of the window under the offscreen platform, with 1,000 rooms in the
// list and a 500-row conversation open: from the key event to the drawn frame (goal: inside 16 ms),
// the mean, the slowest and those over 16 ms counted.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench_support.h"
#include "demo_window.h"
#include "ui/demo/demo.h"
#include "ui/app/text_inputs.h"
#include "ui/root/tovren.h"
#include "ui/timeline/room_switch.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

using namespace tovren;
using namespace tovren::ui;
using bench::find_item;
using bench::ms_since;
using Clock = std::chrono::steady_clock;



struct Workspace {
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
  Tovren* root = nullptr;
  QQuickItem* field = nullptr;

  Workspace(std::size_t room_count, std::size_t rows) {
    const bench::DemoWindow opened = bench::open_demo_window(engine);
    window = opened.window;
    root = opened.root;
    window->grabWindow();
    // The sample rooms, then plain rooms up to the count.
    std::vector<RoomSummary> rooms = root->state().rooms;
    for (std::size_t i = rooms.size(); i < room_count; ++i) {
      RoomSummary r;
      r.id = "!bench" + std::to_string(i) + ":bench.invalid";
      r.name = "Bench room " + std::to_string(i);
      r.membership = "join";
      r.latest_activity = i;
      rooms.push_back(std::move(r));
    }
    root->update([&](RootUpdate& u) { u.state.replace_room_list(std::move(rooms)); });
    const std::string room = root->state().rooms[1].id;
    std::vector<ChatMessage> messages;
    for (std::size_t n = 0; n < rows; ++n)
      messages.push_back(demo::make_demo_message(n, n % 5, "Message number " + std::to_string(n) + " of a long conversation"));
    root->state().timeline.local_pages[room] = std::move(messages);
    root->state().timeline.timeline_cache.clear();
    root->update([&](RootUpdate& u) { timeline::switch_to_room(u, 1); });
    window->grabWindow();
    QCoreApplication::processEvents();
    window->grabWindow();
    field = find_item(window->contentItem(), QStringLiteral("composer-input"));
    field->forceActiveFocus();
    window->grabWindow();
  }

  void key(Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QGuiApplication::sendEvent(window, &press);
    QGuiApplication::sendEvent(window, &release);
  }
};

void BM_ComposerKeystroke(benchmark::State& state) {
  static Workspace* w = new Workspace(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  double sum = 0, slowest = 0;
  std::size_t over = 0, count = 0;
  for (auto _ : state) {
    // A long line is started again now and then, outside the timing.
    if (count % 60 == 59) {
      state.PauseTiming();
      w->root->composer_input()->replace_text({});
      w->window->grabWindow();
      state.ResumeTiming();
    }
    const Clock::time_point start = Clock::now();
    w->key(Qt::Key_A, QStringLiteral("a"));
    QImage frame = w->window->grabWindow();
    benchmark::DoNotOptimize(frame);
    const double elapsed = ms_since(start);
    state.SetIterationTime(elapsed / 1000.0);
    sum += elapsed;
    slowest = std::max(slowest, elapsed);
    if (elapsed > 16.0) ++over;
    ++count;
  }
  state.counters["key_to_frame_ms"] = sum / static_cast<double>(count);
  state.counters["key_to_frame_max_ms"] = slowest;
  state.counters["keys_over_16ms"] = static_cast<double>(over);
  // What the keys left: the field's text since the last restart, and the rooms in the list.
  state.counters["field_chars"] = static_cast<double>(w->field->property("text").toString().size());
  state.counters["rooms_listed"] = static_cast<double>(w->root->state().rooms.size());
  state.counters["rows_open"] = static_cast<double>(w->root->state().timeline.messages->size());
}
BENCHMARK(BM_ComposerKeystroke)->Args({1000, 500})->ArgNames({"rooms", "rows"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200)
    ->Repetitions(tovren::bench::runs);

}  // namespace
