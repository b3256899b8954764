// Heavy messages in the real window and the real session against the test homeserver (signed in
// through the form, the room open), each case run TOVREN_HEAVY_RUNS times (5 when unset) and every
// figure given as min / median / max over the runs, with the machine's one-minute load before and
// after (/proc/loadavg). The window's thread is watched by a 4 ms timer on it: its longest late
// tick is the thread's longest single stall, what a key press or a frame would have waited.
// - BM_HugeEventsInAGap: a 300-level nested event and three 16 MB events, then five messages, all
//   sent while the window's sync is held and syncs carry at most three events of a room (so the
//   heavy ones lie in a gap): the wall time from the sync let go until the newest message shows,
//   and until the first message after the heavy ones (inside the gap) shows, the user wheeling up
//   towards it; a message that never shows within 60 s is counted as 60,000 ms and named.
// - BM_UnknownEventBatches: a message carrying 1,000 of its sender's link previews, then four
//   batches of 3,000 events of a type no row shows (the room growing 0 → 3,000 → … → 12,000), each
//   sent while the sync is held, with syncs of at most five events of a room: the process's CPU time
//   from the sync let go until the batch's closing message shows and 1.5 s more (the passes after
//   it), per batch; it must not grow with the room.
// - BM_HeavyRows: "Show more" on a 30,000-character word and on 5,000 emoji, and on a 10,000-line
//   code block, then the wheel turned up through the block to the first message: the time until
//   the expanded text shows, the window thread's longest stall in each, and whether the rows above
//   and below the block stayed placed (the view covered by rows after each notch).
// At the end, the largest single stall of the window's thread seen in each kind of event or row
// (goal: none over 50 ms).
// Run it through bench/heavy_messages/run_heavy_messages_bench (Xvfb, a private bus, a keyring).
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "signed_in_window.h"

namespace {

using namespace tovren::testing;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr double never_ms = 60000;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int runs() {
  const char* text = std::getenv("TOVREN_HEAVY_RUNS");
  return text ? std::max(1, std::atoi(text)) : 5;
}

// The process's CPU time (all its threads), in ms.
double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto of = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return of(usage.ru_utime) + of(usage.ru_stime);
}

// Figures in the order they were first given, printed as "name: min / median / max".
struct Figures {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> by_name;
  void add(const std::string& name, double value) {
    if (!by_name.contains(name)) order.push_back(name);
    by_name[name].push_back(value);
  }
  // `load_before`: the one-minute load when the case began.
  void report(benchmark::State& state, const char* title, double load_before) const {
    std::printf("\n%s (%d runs, load %.2f before, %.2f after)\n", title, runs(), load_before, tovren::bench::one_minute_load());
    for (const std::string& name : order) {
      const tovren::bench::Spread s = tovren::bench::spread_of(by_name.at(name));
      std::printf("  %-44s min %10.1f  median %10.1f  max %10.1f\n", name.c_str(), s.least, s.median, s.most);
      state.counters[name + "_min"] = s.least;
      state.counters[name + "_median"] = s.median;
      state.counters[name + "_max"] = s.most;
    }
    state.counters["load_1min_before"] = load_before;
    state.counters["load_1min_after"] = tovren::bench::one_minute_load();
    std::fflush(stdout);
  }
};

// The largest stall of the window's thread seen for each kind of event or row, over every case.
std::map<std::string, double>& largest_stalls() {
  static std::map<std::string, double> stalls;
  return stalls;
}
void note_stall(const std::string& kind, double stall_ms) {
  double& largest = largest_stalls()[kind];
  largest = std::max(largest, stall_ms);
}

// A timer on the window's thread every 4 ms: how late its ticks come is how long the thread was
// busy with something else at a stretch.
class StallWatch {
 public:
  StallWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval_ms);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      longest_ = std::max(longest_, ms(now - last_) - interval_ms);
      last_ = now;
    });
  }
  void start() {
    longest_ = 0;
    last_ = Clock::now();
    timer_.start();
  }
  // The longest stall since start, in ms (the time since the last tick counted as well).
  double stop() {
    longest_ = std::max(longest_, ms(Clock::now() - last_) - interval_ms);
    timer_.stop();
    return std::max(0.0, longest_);
  }

 private:
  static constexpr int interval_ms = 4;
  QTimer timer_;
  Clock::time_point last_;
  double longest_ = 0;
};

// Runs the event loop until `done` holds (checked after each frame and every 20 ms) or `limit`
// passed; the time it took, or nothing.
std::optional<double> wait_until(WindowSession& session, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const Clock::time_point start = Clock::now();
  if (done()) return 0.0;
  QEventLoop loop;
  bool met = false;
  const auto check = [&] {
    if (!met && done()) {
      met = true;
      loop.quit();
    }
  };
  auto frames = QObject::connect(session.window(), &QQuickWindow::frameSwapped, &loop, check, Qt::QueuedConnection);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, check);
  poll.start(20);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(frames);
  if (!met) return std::nullopt;
  return ms(Clock::now() - start);
}

QQuickItem* row_of(WindowSession& session, const std::string& event_id) {
  QQuickItem* row = session.item(QStringLiteral("message-") + QString::fromStdString(event_id));
  return row && row->isVisible() ? row : nullptr;
}

// The text a message's row shows now (empty without the row).
QString row_text(WindowSession& session, const std::string& event_id) {
  QQuickItem* row = row_of(session, event_id);
  QQuickItem* text = row ? shown_child(row, QStringLiteral("message-text")) : nullptr;
  return text ? text->property("text").toString() : QString();
}

std::string send_formatted(TestHomeserver& hs, const TestUser& from, const std::string& room, const std::string& body,
                           const std::string& html) {
  return hs.send_event(from, room, "m.room.message",
                       {{"msgtype", "m.text"}, {"body", body}, {"format", "org.matrix.custom.html"}, {"formatted_body", html}});
}

// The message rows reaching into the list's view, as (top, bottom) in its content.
std::vector<std::pair<double, double>> rows_in_view(QQuickItem* list) {
  std::vector<std::pair<double, double>> out;
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  if (!content) return out;
  const double top = list->property("contentY").toDouble(), bottom = top + list->height();
  for (QQuickItem* row : content->childItems())
    if (row->isVisible() && row->objectName().startsWith(QStringLiteral("message-")) && row->height() > 0 &&
        row->y() < bottom && row->y() + row->height() > top)
      out.emplace_back(row->y(), row->y() + row->height());
  std::sort(out.begin(), out.end());
  return out;
}

// The list's place and the rows it shows, for the report of a notch that left the view uncovered.
std::string rows_described(QQuickItem* list) {
  std::string out = "view " + std::to_string(list->property("contentY").toDouble()) + " to " +
                    std::to_string(list->property("contentY").toDouble() + list->height()) + ":";
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  std::vector<std::pair<double, std::string>> rows;
  for (QQuickItem* row : content ? content->childItems() : QList<QQuickItem*>())
    if (row->isVisible() && row->objectName().startsWith(QStringLiteral("message-")))
      rows.emplace_back(row->y(), " [" + std::to_string(row->property("index").toInt()) + " at " + std::to_string(row->y()) + ", " +
                                      std::to_string(row->height()) + " high]");
  std::sort(rows.begin(), rows.end());
  for (const auto& [y, text] : rows) out += text;
  out += "; the list's content from " + std::to_string(list->property("originY").toDouble()) + ", " +
         std::to_string(list->property("contentHeight").toDouble()) + " high";
  return out;
}

// Whether rows cover the view from its top (or the list's intro) down to the last row shown.
bool rows_cover_view(QQuickItem* list) {
  const auto rows = rows_in_view(list);
  if (rows.empty()) return false;
  QQuickItem* header = list->property("headerItem").value<QQuickItem*>();
  double reached = list->property("contentY").toDouble();
  if (header && header->height() > 0) reached = std::max(reached, header->y() + header->height());
  for (const auto& [top, bottom] : rows) {
    if (top > reached + 0.5) return false;
    reached = std::max(reached, bottom);
  }
  return true;
}

json nested(int levels) {
  json deep = "bottom";
  for (int i = 0; i < levels; ++i) deep = json{{"a", deep}};
  return deep;
}

void BM_HugeEventsInAGap(benchmark::State& state) {
  Figures figures;
  const double load_before = tovren::bench::one_minute_load();
  for (auto _ : state) {
    for (int run = 0; run < runs(); ++run) {
      WindowSession session({.homeserver = true});
      TestHomeserver& hs = session.homeserver();
      auto [bob, alice, room] = alice_joins_bobs_room(session, "Heavy");
      open_room(session, room, QStringLiteral("Heavy"));
      wait_for_message(session, hs.send_message(bob, room, "Before the heavy ones"));
      hs.set_config({{"sync_timeline_limit", 3}});
      hold_syncs(session, [&] { hs.send_message(bob, room, "Held"); });
      hs.send_event(bob, room, "m.room.message", {{"msgtype", "m.text"}, {"body", "nested"}, {"deep", nested(300)}});
      for (int i = 0; i < 3; ++i)
        hs.send_event(bob, room, "m.room.message", {{"msgtype", "m.text"}, {"body", std::string(16u << 20, 'x')}});
      std::vector<std::string> after;
      for (int i = 0; i < 5; ++i) after.push_back(hs.send_message(bob, room, "After the heavy ones " + std::to_string(i)));

      StallWatch stalls;
      stalls.start();
      const Clock::time_point let_go = Clock::now();
      hs.set_fault({{"hang_sync", false}});
      const std::optional<double> newest = wait_until(session, [&] { return row_of(session, after.back()); }, std::chrono::seconds(60));
      // The user wheels up towards the first message after the heavy ones.
      QQuickItem* list = session.item(QStringLiteral("timeline"));
      std::optional<double> first;
      while (!first && ms(Clock::now() - let_go) < never_ms) {
        if (row_of(session, after.front())) first = ms(Clock::now() - let_go);
        else if (list) wheel_notch(session, list, true);
        else QTest::qWait(50);
      }
      const double stall = stalls.stop();
      figures.add("newest_shown_ms", newest ? *newest : never_ms);
      figures.add("first_after_gap_shown_ms", first ? *first : never_ms);
      figures.add("longest_stall_ms", stall);
      note_stall("huge and deeply nested events in a gap", stall);
      if (!newest) std::printf("  run %d: the newest message never showed within 60 s\n", run);
      if (!first) std::printf("  run %d: the first message after the heavy ones never showed within 60 s\n", run);
      hs.clear_faults();
    }
  }
  figures.report(state, "A 300-level nested event and three 16 MB events inside a gap", load_before);
}
BENCHMARK(BM_HugeEventsInAGap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UnknownEventBatches(benchmark::State& state) {
  Figures figures;
  const double load_before = tovren::bench::one_minute_load();
  constexpr int batch = 3000, batches = 4;
  for (auto _ : state) {
    for (int run = 0; run < runs(); ++run) {
      WindowSession session({.homeserver = true});
      TestHomeserver& hs = session.homeserver();
      auto [bob, alice, room] = alice_joins_bobs_room(session, "Heavy");
      json previews = json::array();
      for (int i = 0; i < 1000; ++i) previews.push_back({{"matched_url", "https://example.org/" + std::to_string(i)}, {"og:title", "T"}});
      const std::string carrier = hs.send_event(
          bob, room, "m.room.message", {{"msgtype", "m.text"}, {"body", "Many previews"}, {"com.beeper.linkpreviews", previews}});
      open_room(session, room, QStringLiteral("Heavy"));
      wait_for_message(session, carrier);
      hs.set_config({{"sync_timeline_limit", 5}});
      for (int b = 0; b < batches; ++b) {
        hold_syncs(session, [&] { hs.send_message(bob, room, "Batch " + std::to_string(b)); });
        for (int i = 0; i < batch; ++i) hs.send_event(bob, room, "org.example.unknown", {{"n", b * batch + i}});
        const std::string closing = hs.send_message(bob, room, "After batch " + std::to_string(b));
        StallWatch stalls;
        stalls.start();
        const double cpu_before = process_cpu_ms();
        hs.set_fault({{"hang_sync", false}});
        const std::optional<double> shown = wait_until(session, [&] { return row_of(session, closing); }, std::chrono::seconds(60));
        QTest::qWait(1500);
        const double cpu = process_cpu_ms() - cpu_before;
        const double stall = stalls.stop();
        const std::string at = std::to_string(b * batch) + "_to_" + std::to_string((b + 1) * batch);
        figures.add("cpu_ms_events_" + at, cpu);
        figures.add("shown_ms_events_" + at, shown ? *shown : never_ms);
        figures.add("longest_stall_ms_events_" + at, stall);
        note_stall("3,000 unknown events beside 1,000 sender previews", stall);
        if (!shown) std::printf("  run %d: the message after batch %d never showed within 60 s\n", run, b);
        hs.clear_faults();
      }
    }
  }
  figures.report(state, "1,000 sender previews among unknown events, in batches of 3,000 (CPU per batch)", load_before);
}
BENCHMARK(BM_UnknownEventBatches)->Iterations(1)->Unit(benchmark::kMillisecond);

// Clicks "Show more" in the row and waits until its text holds more than `collapsed_chars`; the
// time and the longest stall on the way go into the figures under `name`.
void expand_timed(WindowSession& session, Figures& figures, const std::string& event_id, const std::string& name,
                  const std::string& kind, const std::function<bool()>& expanded) {
  StallWatch stalls;
  stalls.start();
  const Clock::time_point clicked = Clock::now();
  session.click(QStringLiteral("message-expand"), QStringLiteral("message-") + QString::fromStdString(event_id));
  std::optional<double> shown = wait_until(session, expanded, std::chrono::seconds(60));
  if (shown) shown = ms(Clock::now() - clicked);  // the click itself draws the row when it can
  QTest::qWait(300);  // the frames after it
  const double stall = stalls.stop();
  figures.add(name + "_shown_ms", shown ? *shown : never_ms);
  figures.add(name + "_longest_stall_ms", stall);
  note_stall(kind, stall);
  if (!shown) std::printf("  \"Show more\" on the %s never showed within 60 s\n", kind.c_str());
}

void BM_HeavyRows(benchmark::State& state) {
  Figures figures;
  const double load_before = tovren::bench::one_minute_load();
  for (auto _ : state) {
    for (int run = 0; run < runs(); ++run) {
      WindowSession session({.homeserver = true});
      TestHomeserver& hs = session.homeserver();
      auto [bob, alice, room] = alice_joins_bobs_room(session, "Heavy");
      open_room(session, room, QStringLiteral("Heavy"));
      const std::string first = hs.send_message(bob, room, "The first one.");
      wait_for_message(session, first);

      const std::string word = hs.send_message(bob, room, std::string(30000, 'w'));
      wait_for_message(session, word);
      expand_timed(session, figures, word, "word_30000", "\"Show more\" on a 30,000-character word",
                   [&] { return row_text(session, word).count(QLatin1Char('w')) > 800; });

      std::string emoji;
      for (int i = 0; i < 5000; ++i) emoji += QString::fromUcs4(std::u32string(1, U'\U0001F600' + i % 64).c_str()).toStdString();
      const std::string faces = hs.send_message(bob, room, emoji);
      if (shown(session, QStringLiteral("jump-to-latest"))) session.click(QStringLiteral("jump-to-latest"));
      wait_for_message(session, faces);
      expand_timed(session, figures, faces, "emoji_5000", "\"Show more\" on 5,000 emoji",
                   [&] { return row_text(session, faces).size() > 2000; });  // 800 emoji collapsed

      for (int i = 0; i < 8; ++i) hs.send_message(bob, room, "Before the code " + std::to_string(i));
      std::string code;
      for (int i = 0; i < 10000; ++i) code += "x\n";
      const std::string block = send_formatted(hs, bob, room, "```\n" + code + "```", "<pre><code>" + code + "</code></pre>");
      if (shown(session, QStringLiteral("jump-to-latest"))) session.click(QStringLiteral("jump-to-latest"));
      QQuickItem* block_row = wait_for_message(session, block);
      const double collapsed_height = block_row->height();
      expand_timed(session, figures, block, "code_10000_lines", "\"Show more\" on a 10,000-line code block",
                   [&] { QQuickItem* r = row_of(session, block); return r && r->height() > collapsed_height * 2; });
      std::string latest;
      for (int i = 0; i < 12; ++i) latest = hs.send_message(bob, room, "After the code " + std::to_string(i));
      if (shown(session, QStringLiteral("jump-to-latest"))) session.click(QStringLiteral("jump-to-latest"));
      wait_for_message(session, latest);
      QTest::qWait(500);

      // The wheel turned up a notch at a time through the block to the first message.
      QQuickItem* list = session.item(QStringLiteral("timeline"));
      StallWatch stalls;
      stalls.start();
      const Clock::time_point began = Clock::now();
      int notches = 0, uncovered = 0;
      const auto first_in_view = [&] {
        QQuickItem* row = row_of(session, first);
        const double top = list->property("contentY").toDouble();
        return row && row->y() < top + list->height() && row->y() + row->height() > top &&
               list->property("atYBeginning").toBool();
      };
      while (!first_in_view() && notches < 2000 && ms(Clock::now() - began) < 240000) {
        wheel_notch(session, list, true);
        ++notches;
        if (!rows_cover_view(list)) {
          ++uncovered;
          std::printf("  run %d, notch %d: part of the view shows no row: %s\n", run, notches, rows_described(list).c_str());
        }
      }
      const double stall = stalls.stop();
      figures.add("code_wheel_notches", notches);
      figures.add("code_wheel_notches_with_view_not_covered", uncovered);
      figures.add("code_wheel_longest_stall_ms", stall);
      figures.add("code_wheel_reached_first_message", first_in_view() ? 1 : 0);
      note_stall("wheel-scrolling through an expanded 10,000-line code block", stall);
    }
  }
  figures.report(state, "Heavy rows: \"Show more\" on a long word, on emoji and on a code block, and wheeling through it", load_before);
}
BENCHMARK(BM_HeavyRows)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window support starts its X server and application in its test environment: the runs go
// inside one test, so that the environment is set up around them.
TEST(HeavyMessages, Bench) {
  const double load_before = tovren::bench::one_minute_load();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nThe largest single stall of the window's thread, by kind (goal: none over 50 ms)\n");
  double largest = 0;
  for (const auto& [kind, stall] : largest_stalls()) {
    std::printf("  %-62s %8.1f ms%s\n", kind.c_str(), stall, stall > 50 ? "  (over the goal)" : "");
    largest = std::max(largest, stall);
  }
  std::printf("  largest: %.1f ms; load %.2f before, %.2f after\n", largest, load_before, tovren::bench::one_minute_load());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
