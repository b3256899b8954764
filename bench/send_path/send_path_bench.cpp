// Enter in the composer to the message's request on the wire: the real window and session (signed
// in through the form, a two-member room open), a line typed as a user does and Enter pressed, 40
// times, in a plain room and in an encrypted one whose other member has a device of his own (the
// room key goes to it with the first message, which is sent before the timed ones). The time is
// from just before the key press to the moment the test homeserver read the whole PUT of the event
// (its request time on the steady clock, which the machine's processes share), in ms:
// `p50_enter_to_put_ms`, `p99_enter_to_put_ms`, `max_enter_to_put_ms`; `sends` counts the PUTs timed.
// Each send is paced as a user's: Enter a moment after the line is typed (the typing notice, sent
// with the first key, has gone), and the next line a second after the request, by when its echo
// has come back and been applied (more than one 750 ms round of the session loop). Typed and sent back to
// back, 150 ms apart, the same window measured p50 10.9–12.0 ms against 4.8–4.9 paced (load 13–20):
// the Enter then met the typing notice's request and the previous echo's refresh and file writes.
// Run it through bench/send_path/run_send_path_bench (Xvfb, a private bus, a keyring).
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform_matrix_crypto/homeserver_support.h"
#include "signed_in_window.h"

namespace {

using namespace tovren::testing;
using Clock = std::chrono::steady_clock;

constexpr int timed_sends = 40;

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The request time of the next event PUT after the first `known` ones, or nothing within 10 s. The
// homeserver is asked from a thread of its own: a blocking request on the window's thread would
// hold up the very work being timed, and a polling wait there sleeps between its rounds.
std::optional<Clock::time_point> next_put(TestHomeserver& hs, std::size_t known) {
  std::atomic<long long> arrived_ns{-1};
  std::atomic<bool> stop{false};
  std::thread asking([&] {
    while (!stop) {
      const nlohmann::json arrivals = hs.send_arrivals();
      if (arrivals.size() > known) {
        arrived_ns = arrivals[known].value("arrived_ns", 0LL);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (arrived_ns >= 0) loop.quit();
  });
  check.start(20);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  stop = true;
  asking.join();
  if (arrived_ns < 0) return std::nullopt;
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(arrived_ns.load())));
}

// A user's pauses: between typing a line and pressing Enter, and between one message's echo and
// the next line (the echo drawn, the outbox written, a whole round of the session loop past).
constexpr int pause_before_enter_ms = 400;
constexpr int pause_after_echo_ms = 1000;

// Lets the window run for `ms` before the next step.
void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_SendPath(benchmark::State& state) {
  const bool encrypted = state.range(0) != 0;
  std::vector<double> enter_to_put;
  for (auto _ : state) {
    WindowSession session({.homeserver = true});
    TestHomeserver& hs = session.homeserver();
    TestUser bob = hs.register_user("bob", "pw-bob");
    mx_test::TempDir bob_dir;
    std::unique_ptr<crypto_hs::Device> bob_device;
    std::string room;
    if (encrypted) {
      bob_device = crypto_hs::open_device(hs.base_url(), bob, bob_dir.path(), mx::store::random_store_key());
      room = hs.create_room(bob, encrypted_room("Talk", {{"is_direct", true}, {"preset", "trusted_private_chat"}}));
    } else {
      room = hs.create_room(bob, {{"name", "Talk"}, {"is_direct", true}, {"preset", "trusted_private_chat"}});
    }
    TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
    hs.invite(bob, room, alice.user_id);
    hs.join_room(alice, room);
    open_room(session, room, QStringLiteral("Talk"));
    if (encrypted) wait_for_device_keys(session, alice);

    // The first message: an encrypted room's key is made and shared with it, outside the timing.
    std::size_t known = hs.send_arrivals().size();
    enter(session, QStringLiteral("composer-input"), QStringLiteral("Hello there"));
    session.key(Qt::Key_Return);
    if (!next_put(hs, known)) {
      state.SkipWithError("the first message never left");
      return;
    }
    ++known;
    settle(500);

    Clock::duration total{};
    for (int i = 0; i < timed_sends; ++i) {
      enter(session, QStringLiteral("composer-input"), QStringLiteral("Message number %1 of the talk").arg(i));
      settle(pause_before_enter_ms);
      const Clock::time_point pressed = Clock::now();
      QTest::keyClick(session.window(), Qt::Key_Return);
      const std::optional<Clock::time_point> put = next_put(hs, known);
      if (!put) {
        state.SkipWithError("a message never left");
        return;
      }
      ++known;
      enter_to_put.push_back(std::chrono::duration<double, std::milli>(*put - pressed).count());
      total += *put - pressed;
      settle(pause_after_echo_ms);
    }
    state.SetIterationTime(std::chrono::duration<double>(total).count() / timed_sends);
  }
  state.counters["sends"] = static_cast<double>(enter_to_put.size());
  state.counters["p50_enter_to_put_ms"] = percentile(enter_to_put, 0.5);
  state.counters["p99_enter_to_put_ms"] = percentile(enter_to_put, 0.99);
  state.counters["max_enter_to_put_ms"] = *std::max_element(enter_to_put.begin(), enter_to_put.end());
}
BENCHMARK(BM_SendPath)->Arg(0)->Arg(1)->ArgName("encrypted")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);

// The window support starts its X server and application in its test environment: the runs go
// inside one test, so that the environment is set up around them.
TEST(SendPath, Bench) { tovren::bench::run_benchmarks(); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
