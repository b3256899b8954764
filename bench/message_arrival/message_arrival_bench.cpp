// A message another member sends to the test homeserver, to its row drawn in Tovren's window: the
// real window and the real session (signed in through the form, the room open), 50 messages one
// after another, every fifth right after a typing notice, with 10 and 2,000 rooms joined. Every
// figure ends at the first frame the window drew with the message's row (the frame swapped), on the
// steady clock, in ms:
// - `p50/p99_from_send_ms`: from just before the sender's request for the message.
// - `p50/p99_from_send_answer_ms`: from the homeserver's answer to that request (the event is
//   stored and handed to the waiting syncs), as the sender got it.
// - `p50/p99_from_answer_ms`: from the arrival in Tovren of the answer of the sync that carried the
//   message (the moment its HTTP response came back, before it was parsed and stored), as the
//   window's refresh pass tells it in its profiling line (only the messages whose pass was found).
// - `stage_*_p50_ms`, each from that same sync answer: the news bell rang once the sync stored the
//   message, the refresh pass woke, began (after the frame's pause), its room-list read ended, both
//   store reads ended, its update step ended, the frame drawn. `stage_sync_answer_p50_ms` is the
//   sync answer's arrival after the send's answer: the homeserver's build of the waiting sync's
//   answer and its way to Tovren. `stage_passes_matched` counts the messages whose pass (with its
//   sync answer's time) was found, `stage_whole_list_passes` those passes that read the whole room
//   list rather than the changed rooms alone.
// `idle_frames_per_s` counts the frames the window drew in a second with nothing arriving, before
// the messages. `hs_sync_p50_ms` is the homeserver's own time to answer one incremental sync of
// the account that carries one message (no filter), asked directly after the runs.
// Run it through bench/message_arrival/run_message_arrival_bench (Xvfb, a private bus, a keyring).
#include <QEventLoop>
#include <QQuickItem>
#include <QTimer>
#include <QQuickWindow>
#include <QTest>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "signed_in_window.h"
#include "ui/regions/render_cause.h"
#include "ui/test_seams.h"

namespace {

using namespace tovren::testing;
using Clock = std::chrono::steady_clock;

constexpr int message_count = 50;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The refresh passes' stages as the window's profiling lines tell them.
struct PassLine {
  Clock::time_point rung;
  double woke_ms = 0, began_ms = 0, rooms_read_ms = 0, read_ms = 0, applied_ms = 0;  // after the bell
  double answered_before_ms = -1;  // the sync's answer arrived this long before the bell (< 0: not known)
  bool whole_list = false;  // the pass read the whole room list (not the changed rooms alone)
};
struct PassLines {
  std::mutex mutex;
  std::vector<PassLine> lines;
  void take(std::string_view line) {
    long long rung = 0, woke = 0, began = 0, rooms_read = 0, read = 0, applied = 0, answered = -1;
    int whole = 1;
    if (std::sscanf(std::string(line).c_str(),
                    "tovren refresh pass: rung_ns=%lld woke_after_us=%lld began_after_us=%lld rooms_read_after_us=%lld "
                    "read_after_us=%lld applied_after_us=%lld whole_list=%d answered_before_us=%lld",
                    &rung, &woke, &began, &rooms_read, &read, &applied, &whole, &answered) < 6)
      return;
    std::lock_guard lock(mutex);
    lines.push_back({Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(rung))), woke / 1000.0,
                     began / 1000.0, rooms_read / 1000.0, read / 1000.0, applied / 1000.0, answered >= 0 ? answered / 1000.0 : -1.0,
                     whole != 0});
  }
  // The last pass whose bell rang after `from` and that ended before `drawn`.
  std::optional<PassLine> pass_between(Clock::time_point from, Clock::time_point drawn) {
    std::lock_guard lock(mutex);
    std::optional<PassLine> found;
    for (const PassLine& l : lines) {
      const auto applied = l.rung + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(l.applied_ms));
      if (l.rung >= from && applied <= drawn) found = l;
    }
    return found;
  }
};

void send_typing(TestHomeserver& hs, const TestUser& user, const std::string& room) {
  const std::string path = "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/typing/" + TestHomeserver::encode(user.user_id);
  hs.request("PUT", path, {{"typing", true}, {"timeout", 30000}}, user.access_token);
}

// The first frame swapped once the row of `event_id` is shown; nothing when none came in time. The
// wait is an event loop of its own, which wakes for each event as the program's does (a polling wait
// sleeps up to 10 ms between its rounds, and every hop between threads would wait that out).
std::optional<Clock::time_point> drawn_with_row(WindowSession& session, const std::string& event_id) {
  const QString name = QStringLiteral("message-") + QString::fromStdString(event_id);
  std::optional<Clock::time_point> drawn;
  QEventLoop loop;
  auto connection = QObject::connect(session.window(), &QQuickWindow::frameSwapped, session.window(), [&] {
    const Clock::time_point now = Clock::now();
    if (drawn) return;
    QQuickItem* row = session.item(name);
    if (row && row->isVisible()) {
      drawn = now;
      loop.quit();
    }
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  return drawn;
}

void BM_MessageArrival(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  std::vector<double> from_send, from_send_answer, from_answer;
  std::vector<double> to_sync_answer, to_bell, to_woken, to_began, to_rooms_read, to_read, to_applied, to_drawn, hs_sync;
  int whole_list_passes = 0;
  static PassLines passes;
  tovren::ui::override_profile_settings(tovren::ui::ProfileSettings{true, std::chrono::hours(1)});
  tovren::ui::set_profile_sink([](std::string_view line) { passes.take(line); });
  for (auto _ : state) {
    WindowSession session({.homeserver = true});
    TestHomeserver& hs = session.homeserver();
    auto [bob, alice, room] = alice_joins_bobs_room(session, "Arrivals");
    for (int i = 1; i < rooms; ++i) {
      const std::string other = hs.create_room(bob, {{"name", "Room " + std::to_string(i)}});
      hs.invite(bob, other, alice.user_id);
      hs.join_room(alice, other);
    }
    hs.send_message(bob, room, "Before the arrivals");
    open_room(session, room, QStringLiteral("Arrivals"));
    session.wait_for_text(QStringLiteral("Before the arrivals"));

    // Frames the window draws in a second with nothing arriving: a window that keeps drawing keeps
    // the UI thread busy, and news waits behind its frames.
    int idle_frames = 0;
    auto counting = QObject::connect(session.window(), &QQuickWindow::frameSwapped, session.window(), [&] { ++idle_frames; });
    {
      QEventLoop idle;
      QTimer::singleShot(1000, &idle, &QEventLoop::quit);
      idle.exec();
    }
    QObject::disconnect(counting);
    state.counters["idle_frames_per_s"] = idle_frames;

    Clock::duration total{};
    for (int i = 0; i < message_count; ++i) {
      if (i % 5 == 0) {
        send_typing(hs, bob, room);
        QTest::qWait(50);  // the notice's sync answer lands before the message is sent
      }
      const Clock::time_point sent = Clock::now();
      const std::string id = hs.send_message(bob, room, "Arrival " + std::to_string(i));
      const Clock::time_point answered = Clock::now();
      const std::optional<Clock::time_point> drawn = drawn_with_row(session, id);
      if (!drawn) {
        state.SkipWithError("a message never showed");
        return;
      }
      from_send.push_back(ms(*drawn - sent));
      from_send_answer.push_back(ms(*drawn - answered));
      if (auto pass = passes.pass_between(sent, *drawn); pass && pass->answered_before_ms >= 0) {
        const double bell = pass->answered_before_ms;  // each stage from the sync's answer
        const Clock::time_point sync_answer =
            pass->rung - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(bell));
        from_answer.push_back(ms(*drawn - sync_answer));
        to_sync_answer.push_back(ms(sync_answer - answered));
        to_bell.push_back(bell);
        to_woken.push_back(bell + pass->woke_ms);
        to_began.push_back(bell + pass->began_ms);
        to_rooms_read.push_back(bell + pass->rooms_read_ms);
        to_read.push_back(bell + pass->read_ms);
        to_applied.push_back(bell + pass->applied_ms);
        to_drawn.push_back(ms(*drawn - sync_answer));
        if (pass->whole_list) ++whole_list_passes;
      }
      total += *drawn - sent;
      QTest::qWait(20);  // the next message comes after the window settled
    }
    state.SetIterationTime(std::chrono::duration<double>(total).count() / message_count);
    // The homeserver alone: one incremental sync of the account that carries one message, asked
    // without waiting.
    state.PauseTiming();
    const std::string sync = "/_matrix/client/v3/sync?timeout=0";
    std::string since = hs.request("GET", sync, nullptr, alice.access_token).body.value("next_batch", "");
    for (int i = 0; i < 10; ++i) {
      hs.send_message(bob, room, "Timed " + std::to_string(i));
      const Clock::time_point asked = Clock::now();
      HttpResult r = hs.request("GET", sync + "&since=" + since, nullptr, alice.access_token);
      hs_sync.push_back(ms(Clock::now() - asked));
      since = r.body.value("next_batch", since);
    }
    state.ResumeTiming();
  }
  tovren::ui::set_profile_sink({});
  tovren::ui::override_profile_settings(std::nullopt);
  if (!to_bell.empty()) {
    state.counters["stage_sync_answer_p50_ms"] = percentile(to_sync_answer, 0.5);
    state.counters["stage_bell_p50_ms"] = percentile(to_bell, 0.5);
    state.counters["stage_woken_p50_ms"] = percentile(to_woken, 0.5);
    state.counters["stage_began_p50_ms"] = percentile(to_began, 0.5);
    state.counters["stage_rooms_read_p50_ms"] = percentile(to_rooms_read, 0.5);
    state.counters["stage_read_p50_ms"] = percentile(to_read, 0.5);
    state.counters["stage_applied_p50_ms"] = percentile(to_applied, 0.5);
    state.counters["stage_drawn_p50_ms"] = percentile(to_drawn, 0.5);
    state.counters["stage_passes_matched"] = static_cast<double>(to_bell.size());
    state.counters["stage_whole_list_passes"] = whole_list_passes;
  }
  if (!hs_sync.empty()) state.counters["hs_sync_p50_ms"] = percentile(hs_sync, 0.5);
  state.counters["p50_from_send_ms"] = percentile(from_send, 0.5);
  state.counters["p99_from_send_ms"] = percentile(from_send, 0.99);
  state.counters["p50_from_send_answer_ms"] = percentile(from_send_answer, 0.5);
  state.counters["p99_from_send_answer_ms"] = percentile(from_send_answer, 0.99);
  if (!from_answer.empty()) {
    state.counters["p50_from_answer_ms"] = percentile(from_answer, 0.5);
    state.counters["p99_from_answer_ms"] = percentile(from_answer, 0.99);
  }
}
BENCHMARK(BM_MessageArrival)->Arg(10)->Arg(2000)->ArgName("rooms")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);

// The window support starts its X server and application in its test environment: the runs go
// inside one test, so that the environment is set up around them.
TEST(MessageArrival, Bench) { tovren::bench::run_benchmarks(); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
