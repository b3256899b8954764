// Switching conversations in a large workspace (1,000 rooms in one space): between two rooms whose
// 500-row timelines are remembered, each scrolled to the middle, and opening that space's sidebar
// from Home; each measured to the frame drawn after it, at the window's size, under the offscreen
// platform (the event loop's work between frames is left out of the time, but for the frame that
// brings the rows of the room a scope switch opened). Run with
// --benchmark_repetitions=5 for the medians.
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench_support.h"
#include "demo_window.h"
#include "ui/demo/demo.h"
#include "ui/rail/rail_handlers.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_view.h"
#include "ui/timeline/room_switch.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

using namespace tovren;
using namespace tovren::ui;

constexpr int room_count = 1000;
constexpr int rows_per_room = 500;

struct Workspace {
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
  Tovren* root = nullptr;
  std::string space_id;
  std::string room_a, room_b;

  Workspace() {
    const bench::DemoWindow opened = bench::open_demo_window(engine);
    window = opened.window;
    root = opened.root;

    std::vector<RoomSummary> rooms = root->state().rooms;
    space_id = rooms[0].id;
    RoomSummary model = rooms[1];
    model.kind = RoomKind::Text;
    while (rooms.size() < room_count) {
      RoomSummary r = model;
      r.id = "!bench" + std::to_string(rooms.size()) + ":bench.invalid";
      r.name = "channel-" + std::to_string(rooms.size());
      r.unread = rooms.size() % 7;
      rooms[0].children.push_back(r.id);
      rooms.push_back(r);
    }
    room_a = rooms[rooms.size() - 2].id;
    room_b = rooms.back().id;
    root->update([&](RootUpdate& u) {
      u.state.replace_room_list(rooms);
      for (const std::string& id : {room_a, room_b}) {
        TimelineCacheEntry entry;
        std::vector<ChatMessage> messages;
        for (int i = 0; i < rows_per_room; ++i)
          messages.push_back(demo::make_demo_message(static_cast<std::uint64_t>(i), static_cast<std::size_t>(i % 5),
                                                     id + " message " + std::to_string(i)));
        entry.messages = std::move(messages);
        entry.scroll = {rows_per_room / 2, 8.0f, false};
        u.state.timeline.timeline_cache[id] = std::move(entry);
      }
      rail::select_scope(u, space_id);
    });
    open(room_a);
    window->grabWindow();
    between_frames();
  }

  // What the program's event loop does between frames: queued calls and deferred deletions.
  static void between_frames() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void open(const std::string& id) {
    root->update([&](RootUpdate& u) { timeline::switch_to_room(u, u.state.room_index.at(id)); });
  }
  void scope(const std::string& which) {
    root->update([&](RootUpdate& u) { rail::select_scope(u, which); });
  }
};

Workspace& workspace() {
  static Workspace* w = new Workspace();
  return *w;
}

void BM_SwitchBetweenRememberedRooms(benchmark::State& state) {
  Workspace& w = workspace();
  bool to_b = true;
  for (auto _ : state) {
    w.open(to_b ? w.room_b : w.room_a);
    QImage frame = w.window->grabWindow();
    benchmark::DoNotOptimize(frame);
    if (w.root->timeline()->row_model().rows().empty()) {
      state.SkipWithError("a switch inside the scope drew the frame without the room's rows");
      break;
    }
    // Untimed: the frame was drawn at the room's kept place, as the list tells it.
    state.PauseTiming();
    const TimelineScroll place = w.root->state().timeline.scroll;
    state.ResumeTiming();
    if (place.at_newest || place.first_row != rows_per_room / 2) {
      state.SkipWithError("a switch drew the frame away from the room's kept place");
      break;
    }
    to_b = !to_b;
    state.PauseTiming();
    Workspace::between_frames();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SwitchBetweenRememberedRooms)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

// Untimed: Home drawn and the event loop's work done, so each round opens the space from Home.
void from_home_drawn(Workspace& w, benchmark::State& state) {
  state.PauseTiming();
  w.scope("home");
  w.window->grabWindow();
  Workspace::between_frames();
  state.ResumeTiming();
}

void BM_OpenSpaceSidebarOfOneThousandRooms(benchmark::State& state) {
  Workspace& w = workspace();
  // The two halves of each round: the update step (state, snapshots, models) and the frame (the
  // items made, laid out and drawn).
  double update_ms = 0, frame_ms = 0;
  for (auto _ : state) {
    from_home_drawn(w, state);
    const auto start = std::chrono::steady_clock::now();
    w.scope(w.space_id);
    update_ms += bench::ms_since(start);
    const auto drawing = std::chrono::steady_clock::now();
    QImage frame = w.window->grabWindow();
    frame_ms += bench::ms_since(drawing);
    benchmark::DoNotOptimize(frame);
    // Untimed: the frame holds the space's first row (the rows the area shows are made in it).
    state.PauseTiming();
    const auto& rows = w.root->channel_sidebar()->snapshot().text_rows;
    const bool drawn = !rows.empty() && bench::find_item(w.window->contentItem(), QString::fromStdString(rows.front().element_id));
    state.ResumeTiming();
    if (!drawn) {
      state.SkipWithError("the space's sidebar was drawn without its first row");
      break;
    }
  }
  const double rounds = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["update_ms"] = update_ms / rounds;
  state.counters["frame_ms"] = frame_ms / rounds;
}
BENCHMARK(BM_OpenSpaceSidebarOfOneThousandRooms)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

// For reference: a frame of the same window with nothing changed since the last one (what every
// frame above costs before its own work).
void BM_FrameWithNothingChanged(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    QImage frame = w.window->grabWindow();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_FrameWithNothingChanged)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

// The same scope switch up to the frame that shows the opened room's rows: the space's sidebar and
// header are drawn first, the rows in the frame after, with the event loop's work between the two.
void BM_OpenSpaceToItsRoomsRows(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    from_home_drawn(w, state);
    w.scope(w.space_id);
    w.window->grabWindow();
    if (!w.root->timeline()->row_model().rows().empty()) {
      state.SkipWithError("the scope switch drew the room's rows in its first frame");
      break;
    }
    Workspace::between_frames();
    QImage frame = w.window->grabWindow();
    benchmark::DoNotOptimize(frame);
    if (w.root->timeline()->row_model().rows().empty()) {
      state.SkipWithError("the opened room's rows were not drawn in the second frame");
      break;
    }
  }
}
BENCHMARK(BM_OpenSpaceToItsRoomsRows)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

}  // namespace
