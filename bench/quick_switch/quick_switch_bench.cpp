// The quick switcher over 1,000 rooms (channels, voice channels and spaces, with two loaded space
// hierarchies) and 5,000 people (one direct chat each). Two measures per keystroke of a query:
// the ranked results alone, and the whole keystroke in the window under the offscreen platform,
// from the key event to the drawn frame. The goal for both is one 16 ms frame; the mean, the
// slowest and the keystrokes over 16 ms are counted.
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
#include "program/app_assets.h"
#include "demo_window.h"
#include "ui/quick_switch/quick_switch_candidates.h"
#include "ui/quick_switch/quick_switch_handlers.h"
#include "ui/app/text_inputs.h"
#include "ui/root/tovren.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

using namespace tovren;
using namespace tovren::ui;
using bench::find_item;
using bench::ms_since;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kRooms = 1000;
constexpr std::size_t kPeople = 5000;
// What the user types, a character per keystroke; the field is emptied after the last.
const std::string kQueries[] = {"person 4217", "bench room 9", "voice", "space 3 room", "@person12:bench"};



// 20 spaces, each holding 30 of the 980 channels (every fifth a voice channel), then the people's
// direct chats; the first two spaces' hierarchies list 40 channels not joined.
void fill(RootState& state) {
  std::vector<RoomSummary> rooms;
  const std::size_t spaces = 20;
  for (std::size_t s = 0; s < spaces; ++s) {
    RoomSummary space;
    space.id = "!space" + std::to_string(s) + ":bench.invalid";
    space.name = "Space " + std::to_string(s);
    space.kind = RoomKind::Space;
    space.membership = "join";
    for (std::size_t c = 0; c < 30; ++c) space.children.push_back("!room" + std::to_string(s * 30 + c) + ":bench.invalid");
    rooms.push_back(std::move(space));
  }
  for (std::size_t i = 0; i + spaces < kRooms; ++i) {
    RoomSummary r;
    r.id = "!room" + std::to_string(i) + ":bench.invalid";
    r.name = "Bench room " + std::to_string(i);
    r.kind = i % 5 == 4 ? RoomKind::Voice : RoomKind::Text;
    r.canonical_alias = "#bench-room-" + std::to_string(i) + ":bench.invalid";
    r.membership = "join";
    r.latest_activity = 1'700'000'000'000 + i * 7;
    rooms.push_back(std::move(r));
  }
  for (std::size_t p = 0; p < kPeople; ++p) {
    RoomSummary dm;
    dm.id = "!dm" + std::to_string(p) + ":bench.invalid";
    dm.name = "Person " + std::to_string(p);
    dm.kind = RoomKind::Direct;
    dm.membership = "join";
    dm.latest_activity = 1'700'000'000'000 + p * 3;
    MemberSummary own, other;
    own.user_id = "@bench:bench.invalid";
    own.name = "Bench";
    other.user_id = "@person" + std::to_string(p) + ":bench.invalid";
    other.name = "Person " + std::to_string(p);
    dm.direct_user_id = other.user_id;
    dm.members = {own, other};
    rooms.push_back(std::move(dm));
  }
  state.own_user_id = "@bench:bench.invalid";
  state.replace_room_list(std::move(rooms));
  for (std::size_t s = 0; s < 2; ++s) {
    auto& list = state.space_hierarchies["!space" + std::to_string(s) + ":bench.invalid"];
    for (std::size_t c = 0; c < 40; ++c) {
      SpaceRoomSummary e;
      e.room_id = "!unjoined" + std::to_string(s * 40 + c) + ":bench.invalid";
      e.name = "Unjoined room " + std::to_string(c);
      list.push_back(std::move(e));
    }
  }
}

struct Counted {
  double sum = 0, slowest = 0;
  std::size_t over = 0, count = 0;
  void add(double ms) {
    sum += ms;
    slowest = std::max(slowest, ms);
    if (ms > 16.0) ++over;
    ++count;
  }
  void report(benchmark::State& state, const char* prefix) const {
    state.counters[std::string(prefix) + "_ms"] = sum / static_cast<double>(count);
    state.counters[std::string(prefix) + "_max_ms"] = slowest;
    state.counters[std::string(prefix) + "_over_16ms"] = static_cast<double>(over);
  }
};

// The ranked results of every prefix of the queries, as each keystroke asks for them.
void BM_QuickSwitchRanking(benchmark::State& state) {
  static RootState* root = [] {
    auto* s = new RootState;
    fill(*s);
    return s;
  }();
  static const std::vector<QuickSwitchCandidate> candidates = build_quick_switch_candidates(*root);
  Counted counted;
  std::size_t query = 0, length = 0, listed = 0;
  for (auto _ : state) {
    const std::string& text = kQueries[query];
    length = length % text.size() + 1;
    const Clock::time_point start = Clock::now();
    QuickSwitchMatches m = filter_quick_switch(candidates, std::string_view(text).substr(0, length));
    benchmark::DoNotOptimize(m);
    const double elapsed = ms_since(start);
    state.SetIterationTime(elapsed / 1000.0);
    counted.add(elapsed);
    listed += m.results.size();
    if (length == text.size()) query = (query + 1) % std::size(kQueries);
  }
  counted.report(state, "rank");
  state.counters["candidates"] = static_cast<double>(candidates.size());
  state.counters["rows_listed_mean"] = static_cast<double>(listed) / static_cast<double>(counted.count);
}
BENCHMARK(BM_QuickSwitchRanking)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000)
    ->Repetitions(tovren::bench::runs);

struct Window {
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
  Tovren* root = nullptr;

  Window() {
    install_app_assets(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tovren/root/Main.qml")));
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    window->resize(1320, 820);
    root = new Tovren(window, &engine, true, window);
    window->setProperty("root", QVariant::fromValue(static_cast<QObject*>(root)));
    window->show();
    window->grabWindow();
    root->update([](RootUpdate& u) { fill(u.state); });
    window->grabWindow();
    // The sample workspace has no session, which the shortcut asks for: the switcher is opened
    // by its own handler.
    root->update([](RootUpdate& u) { quick_switch::open_quick_switch(u); });
    window->grabWindow();
    QCoreApplication::processEvents();
    window->grabWindow();
  }

  void type(QChar c) {
    const QString text(c);
    const int code = c == u' ' ? Qt::Key_Space : c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : Qt::Key_A;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QGuiApplication::sendEvent(window, &press);
    QGuiApplication::sendEvent(window, &release);
  }
};

// A keystroke in the switcher's query field: the key event, the filter, the rows and the frame.
void BM_QuickSwitchKeystroke(benchmark::State& state) {
  static Window* w = new Window;
  Counted counted;
  std::size_t query = 0, length = 0;
  for (auto _ : state) {
    if (length == kQueries[query].size()) {
      // A query typed to its end is emptied outside the timing, and the next one begins.
      state.PauseTiming();
      w->root->input(ui::InputName::QuickSwitch)->set_text({});
      w->window->grabWindow();
      query = (query + 1) % std::size(kQueries);
      length = 0;
      state.ResumeTiming();
    }
    const QChar c = QChar::fromLatin1(kQueries[query][length]);
    const Clock::time_point start = Clock::now();
    w->type(c);
    QImage frame = w->window->grabWindow();
    benchmark::DoNotOptimize(frame);
    const double elapsed = ms_since(start);
    state.SetIterationTime(elapsed / 1000.0);
    counted.add(elapsed);
    ++length;
  }
  counted.report(state, "key_to_frame");
  // For reading the figure above: the same frame with nothing changed; the query's step as a
  // keystroke runs it (the filter and the switcher's snapshot); and the same change as a full
  // update step, which also builds every other region's snapshot.
  Counted frame_only, update_only, full_update;
  for (int i = 0; i < 50; ++i) {
    Clock::time_point start = Clock::now();
    QImage frame = w->window->grabWindow();
    benchmark::DoNotOptimize(frame);
    frame_only.add(ms_since(start));
    const std::string query = i % 2 ? "person 42" : "person 4";
    start = Clock::now();
    RootUpdate step(w->root->state());
    quick_switch::change_quick_switch_query(step, query);
    w->root->finish_quick_switch_update(step);
    update_only.add(ms_since(start));
    // The same change as a full update step, which builds every region's snapshot.
    start = Clock::now();
    w->root->update([&](RootUpdate& u) { quick_switch::change_quick_switch_query(u, query + "2"); });
    full_update.add(ms_since(start));
  }
  frame_only.report(state, "unchanged_frame");
  update_only.report(state, "query_step");
  full_update.report(state, "full_update_step");
  const QuickSwitchState& q = w->root->state().quick_switch;
  state.counters["candidates"] = static_cast<double>(q.candidates.size());
  QQuickItem* field = find_item(w->window->contentItem(), QStringLiteral("quick-switch-input"));
  state.counters["field_focused"] = field && field->hasActiveFocus() ? 1 : 0;
}
BENCHMARK(BM_QuickSwitchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300)
    ->Repetitions(tovren::bench::runs);

}  // namespace
