// A message another member sends to the test homeserver, to its row drawn in Tovren's window: the
// real window and the real session (signed in through the form, the room open), 50 messages one
// after another, every fifth right after a typing notice, with 10 and 2,000 rooms joined. Each
// message is timed on the wall clock from the send (before the sender's request) and from the
// homeserver's answer to it (the event is stored and handed to the waiting syncs) to the first
// frame the window drew with the message's row; the counters give p50 and p99 of both in ms.
// Run it through bench/message_arrival/run_message_arrival_bench (Xvfb, a private bus, a keyring).
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "signed_in_window.h"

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

void send_typing(TestHomeserver& hs, const TestUser& user, const std::string& room) {
  const std::string path = "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/typing/" + TestHomeserver::encode(user.user_id);
  hs.request("PUT", path, {{"typing", true}, {"timeout", 30000}}, user.access_token);
}

// The first frame swapped once the row of `event_id` is shown; nothing when none came in time.
std::optional<Clock::time_point> drawn_with_row(WindowSession& session, const std::string& event_id) {
  const QString name = QStringLiteral("message-") + QString::fromStdString(event_id);
  std::optional<Clock::time_point> drawn;
  auto connection = QObject::connect(session.window(), &QQuickWindow::frameSwapped, session.window(), [&] {
    const Clock::time_point now = Clock::now();
    if (drawn) return;
    QQuickItem* row = session.item(name);
    if (row && row->isVisible()) drawn = now;
  });
  QTest::qWaitFor([&] { return drawn.has_value(); }, 30000);
  QObject::disconnect(connection);
  return drawn;
}

void BM_MessageArrival(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  std::vector<double> from_send, from_answer;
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
      from_answer.push_back(ms(*drawn - answered));
      total += *drawn - sent;
      QTest::qWait(20);  // the next message comes after the window settled
    }
    state.SetIterationTime(std::chrono::duration<double>(total).count() / message_count);
  }
  state.counters["p50_from_send_ms"] = percentile(from_send, 0.5);
  state.counters["p99_from_send_ms"] = percentile(from_send, 0.99);
  state.counters["p50_from_answer_ms"] = percentile(from_answer, 0.5);
  state.counters["p99_from_answer_ms"] = percentile(from_answer, 0.99);
}
BENCHMARK(BM_MessageArrival)->Arg(10)->Arg(2000)->ArgName("rooms")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window support starts its X server and application in its test environment: the runs go
// inside one test, so that the environment is set up around them.
TEST(MessageArrival, Bench) { benchmark::RunSpecifiedBenchmarks(); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
