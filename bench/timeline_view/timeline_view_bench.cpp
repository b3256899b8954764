// The open conversation's list in the window under the offscreen platform, at up to 10,000 loaded
// messages (text, replies, reactions, pictures): opening the room to its newest message, scrolling
// it from the bottom to the top a screen at a time (each frame timed, the slowest and those over
// 16 ms counted, and its time split into laying out, synchronising and drawing; the script heap's
// collections during it counted, each a pause of several milliseconds in a frame; and the time the
// GUI thread itself ran in each frame, apart from the time the machine took it away), the memory its
// rows take per 1,000, and one arriving message at each size (also with the user's own message
// waiting for its echo, and with 10,000 rooms): the sync refresh that brings it and the frame after
// it, measured apart.
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "demo_window.h"
#include "ui/demo/demo.h"
#include "ui/root/session_refresh.h"
#include "ui/root/tovren.h"
#include "ui/draft_ui/pending_rows.h"
#include "ui/timeline/room_switch.h"
#include "ui/timeline/timeline_view.h"
#include "ui/test_seams.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

using namespace tovren;
using namespace tovren::ui;
using bench::ms_since;
using bench::draw_frame;
using Clock = std::chrono::steady_clock;


// Resident memory of the process in KiB.
double resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4.0;
}

// The script heap's collections, counted from the engine's own record of them (which it keeps
// only when asked before it starts, so asked for at the bench's start; the record itself is not
// printed). Each collection pauses the program several milliseconds, within whatever frame.
class ScriptCollections {
 public:
  static int count() { return count_; }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && std::strcmp(context.category, "qt.qml.gc.allocatorStats") == 0) {
      if (message.contains(QLatin1String("========== GC"))) ++count_;
      return;
    }
    if (previous_) previous_(type, context, message);
  }
  static bool start() {
    previous_ = qInstallMessageHandler(&ScriptCollections::handle);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.gc.allocatorStats=true"));
    return true;
  }
  static inline QtMessageHandler previous_ = nullptr;
  static inline int count_ = 0;
  static inline const bool started_ = start();
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// `count` messages of a busy conversation, oldest first: every seventh a reply to the one before,
// every fifth with reactions, every fortieth a file; with `images`, two of every forty also a
// picture, one decrypted (held in memory) and one read from a file of the cache.
std::vector<ChatMessage> conversation(std::size_t count, bool images = false, std::uint64_t first = 0) {
  std::vector<ChatMessage> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t n = first + i;
    ChatMessage m = demo::make_demo_message(n, n % 5, "Message number " + std::to_string(n) + " of a long and busy conversation");
    if (n % 7 == 3 && !out.empty()) m.reply_to = out.back().event_id;
    if (n % 5 == 1) m.reactions.push_back(ChatReaction{"👍", {"$r" + std::to_string(n)}, {"@member1:bench.invalid"}});
    if (n % 40 == 9) m.media_kind = "m.image";
    if (images && (n % 40 == 19 || n % 40 == 29)) {
      m.media_kind = "image";
      m.media_url = std::string(n % 40 == 19 ? "mxc://bench.invalid/decrypted-" : "mxc://bench.invalid/file-") + std::to_string(n);
      m.media_filename = "picture.png";
      m.media_dimensions = MediaDimensions{800, 600};
    }
    out.push_back(std::move(m));
  }
  return out;
}

struct Workspace {
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
  Tovren* root = nullptr;
  std::size_t room = 1;  // the room list position of the conversation
  std::vector<ChatMessage> messages;
  std::uint64_t next = 0;
  SharedRoomList shared;  // the rooms as the store read hands them on: a changed room is a new object

  Workspace() {
    const bench::DemoWindow opened = bench::open_demo_window(engine);
    window = opened.window;
    root = opened.root;
    window->grabWindow();
  }

  // The pictures of the messages' images in the window's cache, as if fetched: the decrypted ones
  // in memory, the others as files (one picture file for all of them, removed at exit: the
  // workspace itself is never taken down).
  void cache_pictures() {
    static QTemporaryDir picture_dir;
    auto cache = std::make_shared<ImageCache>(*root->state().image_cache);
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(0x4a, 0x7a, 0x9c));
    const QString file = picture_dir.filePath(QStringLiteral("picture.png"));
    picture.save(file, "PNG");
    auto shared = std::make_shared<const QImage>(picture.scaled(400, 300));
    for (const ChatMessage& m : messages) {
      if (m.media_kind != "image") continue;
      if (m.media_url->starts_with("mxc://bench.invalid/decrypted-"))
        cache->pictures[m.event_id] = shared;
      else
        cache->files[m.event_id] = file.toStdString();
    }
    root->state().image_cache = std::move(cache);
  }

  const std::string& room_id() const { return root->state().rooms[room].id; }

  // The room list grown to `count` rooms (copies of the open room in the open space), as a sync
  // round hands them over.
  void grow_rooms(std::size_t count) {
    std::vector<RoomSummary> rooms = root->state().rooms;
    if (rooms.size() >= count) return;
    const RoomSummary model = rooms[room];
    rooms.reserve(count);
    while (rooms.size() < count) {
      RoomSummary r = model;
      r.id = "!bench" + std::to_string(rooms.size()) + ":bench.invalid";
      r.name = "channel-" + std::to_string(rooms.size());
      r.unread = rooms.size() % 7;
      rooms[0].children.push_back(r.id);
      rooms.push_back(std::move(r));
    }
    SyncRound round{root->state().session, {}, {}, true, std::nullopt, share_rooms(std::move(rooms))};
    root->update([&](RootUpdate& u) { apply_sync_refresh(u, std::move(round)); }, RenderCause::SyncRefresh);
    window->grabWindow();
  }

  // The user's own message waiting for its echo, the newest row of the open room.
  void add_waiting_message() {
    ChatMessage row = demo::make_demo_message(0, 0, "My own message, on its way");
    row.transaction_id = "bench-waiting";
    row.event_id = "local:bench-waiting";
    row.pending = true;
    row.timestamp = "9999999999999";
    row.sender = root->state().own_user_id;
    root->update([&](RootUpdate& u) { draft_ui::add_pending_row(u.state, room_id(), row); });
    window->grabWindow();
  }

  // Opens the conversation holding `count` messages (read from memory, as the sample workspace
  // keeps them) and draws it; the time from the switch to the drawn newest message.
  double open_with(std::size_t count, bool images = false) { return open_timed(count, images).open; }

  struct Opening {
    double first_frame = 0;  // the switch and its first frame
    // The first frame's parts: the switch's update step, laying out (the rows made), the scene's
    // synchronisation and drawing.
    double first_update = 0, first_layout = 0, first_sync = 0, first_draw = 0;
    double open = 0;         // and the frame after the next turn of the event loop
    double all_rows = 0;     // until every message has its row in the list
  };
  Opening open_timed(std::size_t count, bool images = false) {
    messages = conversation(count, images);
    next = count;
    if (images) cache_pictures();
    root->state().timeline.local_pages[room_id()] = messages;
    root->state().timeline.timeline_cache.clear();
    shared = share_rooms(root->state().rooms);
    root->update([&](RootUpdate& u) { timeline::switch_to_room(u, 0); });
    window->grabWindow();
    Opening out;
    Clock::time_point synced_from, drawn_from;
    const QMetaObject::Connection before_sync = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [&] { synced_from = Clock::now(); }, Qt::DirectConnection);
    const QMetaObject::Connection after_sync = QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window, [&] { drawn_from = Clock::now(); }, Qt::DirectConnection);
    const Clock::time_point start = Clock::now();
    root->update([&](RootUpdate& u) { timeline::switch_to_room(u, room); });
    const Clock::time_point updated = Clock::now();
    QImage first = window->grabWindow();
    out.first_frame = ms_since(start);
    QObject::disconnect(before_sync);
    QObject::disconnect(after_sync);
    const auto between = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    out.first_update = between(start, updated);
    out.first_layout = between(updated, synced_from);
    out.first_sync = between(synced_from, drawn_from);
    out.first_draw = out.first_frame - between(start, drawn_from);
    if (const char* shot = std::getenv("BENCH_FIRST_FRAME_PNG")) first.save(QString::fromLocal8Bit(shot));
    // Held rows land a frame later; the newest row is drawn once they have.
    QCoreApplication::processEvents();
    window->grabWindow();
    out.open = ms_since(start);
    QAbstractItemModel* model = root->timeline()->messages();
    for (int guard = 0; guard < 10000 && model->rowCount() < static_cast<int>(count); ++guard) QCoreApplication::processEvents();
    out.all_rows = ms_since(start);
    return out;
  }

  // Looked up in the item tree: the conversation's list is not among the window's own children.
  QQuickItem* list() const {
    QQuickItem* found = bench::find_item(window->contentItem(), QStringLiteral("timeline"));
    if (!found) qFatal("the conversation's list is not in the window");
    return found;
  }

  // The round of one arrived message in the open room: its page with the message appended.
  SyncRound arrival() {
    ChatMessage m = demo::make_demo_message(next, next % 5, "A new message " + std::to_string(next));
    ++next;
    messages.push_back(m);
    RoomSummary summary = *shared[room];
    summary.latest_activity = next;
    summary.latest_event_id = m.event_id;
    shared[room] = std::make_shared<const RoomSummary>(summary);
    return SyncRound{root->state().session, {}, {SessionNotice{room_id(), "@bench:bench.invalid", "A new message", true, std::nullopt}},
                     true, MessagePage{room_id(), messages, true, 0}, shared};
  }
  // As the refresh loop makes the page ready on a pool thread before the update step; how long that
  // takes (off the UI thread).
  double prepare(SyncRound& round) {
    round.pending_rows = draft_ui::pending_rows_of_page(root->state());
    const Clock::time_point start = Clock::now();
    prepare_sync_page(round, root->state().timeline.messages);
    return ms_since(start);
  }
  // The round as the program gets it: the page read on another thread than the UI's (the session's
  // runtime) and made ready on a pool thread, so that its memory is taken and given back there, as
  // the sync's is, and not in the UI thread's heap; the open room's rows are read on the UI thread.
  SyncRound arrival_from_another_thread(double& prepared) {
    std::optional<draft_ui::PendingRowsOfPage> rows = draft_ui::pending_rows_of_page(root->state());
    std::optional<SyncRound> round;
    std::thread reader([&] {
      round = arrival();
      round->pending_rows = std::move(rows);
      const Clock::time_point start = Clock::now();
      prepare_sync_page(*round, root->state().timeline.messages);
      prepared += ms_since(start);
    });
    reader.join();
    return std::move(*round);
  }
};

Workspace& workspace() {
  static Workspace* w = new Workspace();
  return *w;
}

void BM_OpenRoomToNewest(benchmark::State& state) {
  Workspace& w = workspace();
  double total = 0, first = 0, all = 0, update = 0, layout = 0, sync = 0, draw = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Workspace::Opening opened = w.open_timed(static_cast<std::size_t>(state.range(0)));
    total += opened.open;
    first += opened.first_frame;
    all += opened.all_rows;
    update += opened.first_update;
    layout += opened.first_layout;
    sync += opened.first_sync;
    draw += opened.first_draw;
    state.SetIterationTime(opened.open / 1000.0);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open_ms"] = total / n;
  // The first frame shows the newest message; the older rows go in above it in the turns after.
  state.counters["first_frame_ms"] = first / n;
  state.counters["all_rows_ms"] = all / n;
  state.counters["first_update_ms"] = update / n;
  state.counters["first_layout_ms"] = layout / n;
  state.counters["first_sync_ms"] = sync / n;
  state.counters["first_draw_ms"] = draw / n;
}
BENCHMARK(BM_OpenRoomToNewest)->Arg(1000)->Arg(10000)->ArgName("rows")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)
    ->Repetitions(tovren::bench::runs);

// What the calling thread has run so far and how often it gave the processor up to wait (for a
// lock, a file, another thread). A frame's wall time beyond its run time with no wait in it was
// taken by the machine (another process, or the virtual machine's host), not by the program.
struct ThreadUsage {
  double run_ms = 0;
  long waits = 0;
  static ThreadUsage now() {
    timespec ran{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ran);
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {static_cast<double>(ran.tv_sec) * 1e3 + static_cast<double>(ran.tv_nsec) / 1e6, usage.ru_nvcsw};
  }
};

// From the newest row to the oldest, a screen at a time, one frame per step; with the second arg,
// the conversation shows pictures too.
void BM_ScrollBottomToTop(benchmark::State& state) {
  Workspace& w = workspace();
  w.open_with(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  QQuickItem* list = w.list();
  double slowest = 0, sum = 0;
  std::size_t frames = 0, over = 0;
  // The first frames of a scroll are where pooled rows first make the parts they show (a reply's
  // quote, reactions, a picture); they are counted apart from the steady frames after them.
  constexpr std::size_t kFirstFrames = 20;
  double first_slowest = 0, later_slowest = 0;
  std::size_t first_over = 0;
  // Where a frame's time goes: laying out the rows (the list handing rows to the messages coming
  // into view), the scene's synchronisation, and drawing: the times of the step's frame.
  Clock::time_point frame_start, synced_from, drawn_from, rendered_at;
  bool synced = false, rendered = false;
  double layout = 0, sync = 0, draw = 0;
  int script_collections = 0;
  // Of the frames over 16 ms: those in which the GUI thread itself ran over 16 ms, and those in
  // which it waited; the rest lost their time to the machine.
  double slowest_run = 0;
  std::size_t over_running = 0, over_waiting = 0;
  const QMetaObject::Connection before_sync = QObject::connect(
      w.window, &QQuickWindow::beforeSynchronizing, w.window,
      [&] { if (!synced) synced_from = Clock::now(); }, Qt::DirectConnection);
  const QMetaObject::Connection after_sync = QObject::connect(
      w.window, &QQuickWindow::afterSynchronizing, w.window,
      [&] { if (!synced) drawn_from = Clock::now(); synced = true; }, Qt::DirectConnection);
  const QMetaObject::Connection after_render = QObject::connect(
      w.window, &QQuickWindow::afterRendering, w.window,
      [&] { if (!rendered) rendered_at = Clock::now(); rendered = true; }, Qt::DirectConnection);
  const auto split = [&] {
    layout += std::chrono::duration<double, std::milli>(synced_from - frame_start).count();
    sync += std::chrono::duration<double, std::milli>(drawn_from - synced_from).count();
    draw += std::chrono::duration<double, std::milli>(rendered_at - drawn_from).count();
  };
  for (auto _ : state) {
    state.PauseTiming();
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    w.window->grabWindow();
    // The user's first scroll up leaves the newest message: the list stops following it, so rows
    // settling at their heights no longer take the list back to the end.
    list->setProperty("followNewest", false);
    // The user reads the newest messages a moment before scrolling up: the program is idle.
    for (const Clock::time_point idle = Clock::now(); ms_since(idle) < 1000;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    state.ResumeTiming();
    const int collections_before = ScriptCollections::count();
    const double step = list->height() * 0.9;
    for (int guard = 0; guard < 100000; ++guard) {
      const double y = list->property("contentY").toDouble();
      const double top = list->property("originY").toDouble();
      if (y <= top + 0.5) break;
      const ThreadUsage used_before = ThreadUsage::now();
      const Clock::time_point start = Clock::now();
      frame_start = start;
      synced = rendered = false;
      list->setProperty("contentY", std::max(top, y - step));
      // What the scroll left for the event loop (calls deferred to after it, pictures decoded
      // meanwhile) runs as in the program, and so does the window's own frame when its update is
      // due; when it is not due yet, the frame is asked for at once. One frame per step (a grab
      // would draw it a second time and copy the whole window).
      QCoreApplication::processEvents();
      if (!rendered) draw_frame(w.window);
      if (!rendered) state.SkipWithError("the window drew no frame");
      const double elapsed = ms_since(start);
      const ThreadUsage used_after = ThreadUsage::now();
      const double ran = used_after.run_ms - used_before.run_ms;
      slowest_run = std::max(slowest_run, ran);
      if (elapsed > 16.0 && ran > 16.0) ++over_running;
      if (elapsed > 16.0 && used_after.waits > used_before.waits) ++over_waiting;
      split();
      slowest = std::max(slowest, elapsed);
      sum += elapsed;
      ++frames;
      if (elapsed > 16.0) ++over;
      if (frames <= kFirstFrames) {
        first_slowest = std::max(first_slowest, elapsed);
        if (elapsed > 16.0) ++first_over;
      } else {
        later_slowest = std::max(later_slowest, elapsed);
      }
    }
    script_collections += ScriptCollections::count() - collections_before;
  }
  QObject::disconnect(before_sync);
  QObject::disconnect(after_sync);
  QObject::disconnect(after_render);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["frame_mean_ms"] = frames ? sum / static_cast<double>(frames) : 0;
  state.counters["frame_max_ms"] = slowest;
  state.counters["frames_over_16ms"] = static_cast<double>(over);
  state.counters["first_frames_over_16ms"] = static_cast<double>(first_over);
  state.counters["first_frames_max_ms"] = first_slowest;
  state.counters["later_frame_max_ms"] = later_slowest;
  state.counters["script_collections"] = script_collections;
  state.counters["frame_run_max_ms"] = slowest_run;
  state.counters["frames_over_16ms_running"] = static_cast<double>(over_running);
  state.counters["frames_over_16ms_waiting"] = static_cast<double>(over_waiting);
  const double n = frames ? static_cast<double>(frames) : 1.0;
  state.counters["layout_mean_ms"] = layout / n;
  state.counters["sync_mean_ms"] = sync / n;
  state.counters["draw_mean_ms"] = draw / n;
}
BENCHMARK(BM_ScrollBottomToTop)->Args({10000, 0})->Args({10000, 1})->ArgNames({"rows", "images"})->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(tovren::bench::runs);

// Resident memory the loaded rows take, per 1,000: the conversation opened with none, then with
// the arg's count, scrolled through once so every row the list makes has been made.
void BM_MemoryPerThousandRows(benchmark::State& state) {
  Workspace& w = workspace();
  const std::size_t rows = static_cast<std::size_t>(state.range(0));
  double per_thousand = 0;
  for (auto _ : state) {
    w.open_with(1);
    const double before = resident_kib();
    w.open_with(rows);
    const double after = resident_kib();
    per_thousand = (after - before) / (static_cast<double>(rows) / 1000.0);
  }
  state.counters["kib_per_1000_rows"] = per_thousand;
}
BENCHMARK(BM_MemoryPerThousandRows)->Arg(10000)->ArgName("rows")->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(tovren::bench::runs);

// One arriving message with the first arg's rows loaded, with the user's own message waiting for
// its echo at the end of the list (second arg 1) and the room list at the third arg's size (0: the
// sample workspace's), the page read on the UI thread or (fourth arg 1) on another, as the program
// reads it: the refresh step alone (update_ms), the frame after it (frame_ms), and the
// page's preparation the refresh loop runs on a pool thread before the step (pool_prepare_ms, not
// on the UI thread).
void BM_OneArrivingMessage(benchmark::State& state) {
  Workspace& w = workspace();
  w.grow_rooms(static_cast<std::size_t>(state.range(2)));
  w.open_with(static_cast<std::size_t>(state.range(0)));
  if (state.range(1)) w.add_waiting_message();
  double update = 0, frame = 0, update_max = 0, frame_max = 0, prepared = 0;
  std::vector<double> updates, frames;
  int renders = 0;
  const QMetaObject::Connection counting = QObject::connect(
      w.window, &QQuickWindow::afterRendering, w.window, [&] { ++renders; }, Qt::DirectConnection);
  for (auto _ : state) {
    state.PauseTiming();
    SyncRound round = state.range(3) ? w.arrival_from_another_thread(prepared) : w.arrival();
    if (!state.range(3)) prepared += w.prepare(round);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    w.root->update([&](RootUpdate& u) { apply_sync_refresh(u, std::move(round)); }, RenderCause::SyncRefresh);
    const double u_ms = ms_since(start);
    const Clock::time_point drawn = Clock::now();
    const int before = renders;
    draw_frame(w.window);
    if (renders == before) state.SkipWithError("the window drew no frame");
    const double f_ms = ms_since(drawn);
    update += u_ms;
    frame += f_ms;
    updates.push_back(u_ms);
    frames.push_back(f_ms);
    update_max = std::max(update_max, u_ms);
    frame_max = std::max(frame_max, f_ms);
  }
  QObject::disconnect(counting);
  w.root->state().timeline.pending_rows.clear();
  const double n = static_cast<double>(state.iterations());
  state.counters["update_ms"] = update / n;
  state.counters["frame_ms"] = frame / n;
  state.counters["update_max_ms"] = update_max;
  state.counters["frame_max_ms"] = frame_max;
  state.counters["pool_prepare_ms"] = prepared / n;
  // The first round after the room opened meets a room list shared anew (every room compared and
  // the old objects let go) and the rows just opened; the medians show the steady cost of one
  // message, which the means mix with it.
  state.counters["update_median_ms"] = median(updates);
  state.counters["frame_median_ms"] = median(frames);
}
BENCHMARK(BM_OneArrivingMessage)
    ->Args({250, 0, 0, 0})
    ->Args({1000, 0, 0, 0})
    ->Args({2000, 0, 0, 0})
    ->Args({10000, 0, 0, 0})
    ->Args({10000, 1, 0, 0})
    ->Args({10000, 0, 10000, 0})
    ->Args({10000, 1, 10000, 0})
    ->Args({10000, 0, 0, 1})
    ->Args({10000, 1, 0, 1})
    ->Args({10000, 0, 10000, 1})
    ->Args({10000, 1, 10000, 1})
    ->ArgNames({"rows", "waiting", "rooms", "read_elsewhere"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(tovren::bench::runs);

}  // namespace
