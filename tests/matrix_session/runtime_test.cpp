#include <pthread.h>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QThread>
#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <stdexcept>

#include "accounts/test_support.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_handle.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {
namespace {

// The core application is made on the program's main thread before any test: a test's first step
// often starts a runtime, whose thread would otherwise be the first to touch Qt and be taken for
// the main thread (the warnings, and now and then a heap damaged at thread exit).
class ApplicationFirst : public ::testing::Environment {
 public:
  void SetUp() override { test::app(); }
};
[[maybe_unused]] const ::testing::Environment* const application_first =
    ::testing::AddGlobalTestEnvironment(new ApplicationFirst);

std::string current_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(SessionRuntime, ThreadsAreNamedAndThePoolHasOneThreadPerCore) {
  auto runtime = test::value_of(test::run(create_matrix_runtime())).ptr;
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->get().pool()->maxThreadCount(), QThread::idealThreadCount());
  auto io_name = test::run(spawn_on_runtime(runtime->get(), []() -> QCoro::Task<std::string> { co_return current_thread_name(); }));
  EXPECT_EQ(io_name, std::optional<std::string>("tovren-matrix"));
  auto pool_name = test::run(spawn_on_runtime(runtime->get(), [rt = runtime]() -> QCoro::Task<Result<std::string>> {
    co_return co_await run_blocking(rt->get(), []() -> Result<std::string> { return current_thread_name(); });
  }));
  ASSERT_TRUE(pool_name && *pool_name);
  EXPECT_EQ(**pool_name, "tovren-matrix");
}

TEST(SessionRuntime, TwoAttemptsBuildTwoRuntimesAndReleasingOneDoesNotBlock) {
  auto a = test::value_of(test::run(create_matrix_runtime())).ptr;
  auto b = test::value_of(test::run(create_matrix_runtime())).ptr;
  ASSERT_TRUE(a && b);
  EXPECT_NE(&a->get(), &b->get());
  // A body still sleeping on the released runtime does not hold up the release.
  QMetaObject::invokeMethod(a->get().io_context(), [] { QThread::msleep(200); });
  a.reset();
  auto still = test::run(spawn_on_runtime(b->get(), []() -> QCoro::Task<int> { co_return 7; }));
  EXPECT_EQ(still, std::optional<int>(7));
}

TEST(MatrixTaskPattern, ABodyThatFailsGivesItsTextAndTheRuntimeStaysUsable) {
  auto runtime = test::value_of(test::run(create_matrix_runtime())).ptr;
  ASSERT_TRUE(runtime);
  auto failed = test::run(run_matrix_task(*runtime, task_failed::login, []() -> QCoro::Task<Result<int>> {
    throw std::runtime_error("boom");
    co_return 1;
  }));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "Matrix login task failed");
  EXPECT_FALSE(failed.error().causes.empty());

  auto own_error = test::run(run_matrix_task(*runtime, task_failed::login, []() -> QCoro::Task<Result<int>> {
    co_return fail("Matrix login failed");
  }));
  ASSERT_FALSE(own_error);
  EXPECT_EQ(own_error.error().text, "Matrix login failed");

  auto ok = test::run(run_matrix_task(*runtime, task_failed::login, []() -> QCoro::Task<Result<int>> { co_return 42; }));
  EXPECT_EQ(ok, Result<int>(42));
}

TEST(MatrixTaskPattern, WithinReportsTheTimerAndDropsTheLateResult) {
  auto runtime = test::value_of(test::run(create_matrix_runtime())).ptr;
  ASSERT_TRUE(runtime);
  auto outcome = test::run(spawn_on_runtime(runtime->get(), []() -> QCoro::Task<std::pair<bool, bool>> {
    auto slow = co_await within(std::chrono::milliseconds(20), []() -> QCoro::Task<int> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(2000));
      co_return 1;
    });
    auto quick = co_await within(std::chrono::milliseconds(2000), []() -> QCoro::Task<int> { co_return 2; });
    co_return std::pair{slow.has_value(), quick == std::optional<int>(2)};
  }));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->first);
  EXPECT_TRUE(outcome->second);
}

// A thrown operation ends `within` at once with the exception's text; only the timer's win is a
// time-out. The limit is far away for the answering cases, so only a time-out could end them late.
TEST(MatrixTaskPattern, WithinTellsAThrownOperationFromATimeOut) {
  auto runtime = test::value_of(test::run(create_matrix_runtime())).ptr;
  ASSERT_TRUE(runtime);
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    std::function<QCoro::Task<int>()> operation;
    std::optional<int> value;
    std::optional<std::string> failure;
    bool timed_out;
  };
  const std::vector<Case> cases = {
      {"answers", std::chrono::seconds(30), []() -> QCoro::Task<int> { co_return 3; }, 3, std::nullopt, false},
      {"throws a standard exception", std::chrono::seconds(30),
       []() -> QCoro::Task<int> {
         throw std::runtime_error("type must be string, but is number");
         co_return 0;
       },
       std::nullopt, "type must be string, but is number", false},
      {"throws after a wait", std::chrono::seconds(30),
       []() -> QCoro::Task<int> {
         co_await QCoro::sleepFor(std::chrono::milliseconds(10));
         throw std::logic_error("late refusal");
         co_return 0;
       },
       std::nullopt, "late refusal", false},
      {"throws something else", std::chrono::seconds(30),
       []() -> QCoro::Task<int> {
         throw 7;
         co_return 0;
       },
       std::nullopt, "the operation failed with an unknown exception", false},
      {"outlasts the limit", std::chrono::milliseconds(20),
       []() -> QCoro::Task<int> {
         co_await QCoro::sleepFor(std::chrono::milliseconds(2000));
         throw std::runtime_error("too late to count");
         co_return 0;
       },
       std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto body = [&c]() -> QCoro::Task<std::tuple<std::optional<int>, std::optional<std::string>, bool>> {
      auto bounded = co_await within(c.limit, c.operation);
      co_return std::tuple{static_cast<std::optional<int>>(bounded), bounded.failure, bounded.timed_out()};
    };
    auto outcome = test::run(spawn_on_runtime(runtime->get(), std::move(body)));
    ASSERT_TRUE(outcome) << c.name;
    auto [value, failure, timed_out] = *outcome;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(failure, c.failure) << c.name;
    EXPECT_EQ(timed_out, c.timed_out) << c.name;
  }
}

// The limit counts from the call: an operation whose first leg (run before it first waits) takes
// longer than the limit has timed out, even when what it waits for next comes at once.
TEST(MatrixTaskPattern, WithinCountsTheOperationsFirstLegAgainstTheLimit) {
  auto runtime = test::value_of(test::run(create_matrix_runtime())).ptr;
  ASSERT_TRUE(runtime);
  auto outcome = test::run(spawn_on_runtime(runtime->get(), []() -> QCoro::Task<bool> {
    auto bounded = co_await within(std::chrono::milliseconds(20), []() -> QCoro::Task<int> {
      std::this_thread::sleep_for(std::chrono::milliseconds(80));  // a slow start: work before the first wait
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      co_return 5;
    });
    co_return bounded.timed_out();
  }));
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(*outcome);
}

struct HeldAnswer {
  std::shared_ptr<int> token;
};

// An answer that arrived in time is not kept alive until the time-out would have fired.
TEST(MatrixTaskPattern, WithinReleasesTheAnswerWithoutWaitingForItsTimer) {
  auto runtime = test::value_of(test::run(create_matrix_runtime())).ptr;
  ASSERT_TRUE(runtime);
  auto body = []() -> QCoro::Task<std::pair<bool, bool>> {
    std::weak_ptr<int> watch;
    bool answered = false;
    {
      auto make = [&watch]() -> QCoro::Task<HeldAnswer> {
        auto token = std::make_shared<int>(7);
        watch = token;
        co_return HeldAnswer{token};
      };
      auto answer = co_await within(std::chrono::seconds(30), std::move(make));
      answered = answer.has_value() && answer->token && *answer->token == 7;
    }
    co_return std::pair{answered, watch.expired()};
  };
  auto outcome = test::run(spawn_on_runtime(runtime->get(), std::move(body)));
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->first);
  EXPECT_TRUE(outcome->second);
}

// An answer stops its time-out's timer: many bounded steps that answered leave no timers on the
// thread (each would stay in its timer list until its limit). Timer ids are handed out again once
// freed, so a timer started after the steps gets an id near one started before them.
TEST(MatrixTaskPattern, WithinLeavesNoTimerBehindAnAnswer) {
  auto runtime = test::value_of(test::run(create_matrix_runtime())).ptr;
  ASSERT_TRUE(runtime);
  constexpr int steps = 2000;
  auto body = []() -> QCoro::Task<std::tuple<int, int, int>> {
    QObject probe;
    const int before = probe.startTimer(std::chrono::hours(1));
    probe.killTimer(before);
    int answered = 0;
    for (int i = 0; i < steps; ++i) {
      auto quick = []() -> QCoro::Task<int> { co_return 1; };
      auto bounded = co_await within(std::chrono::hours(1), std::move(quick));
      answered += bounded.value_or(0);
    }
    const int after = probe.startTimer(std::chrono::hours(1));
    probe.killTimer(after);
    co_return std::tuple{before, after, answered};
  };
  auto outcome = test::run(spawn_on_runtime(runtime->get(), std::move(body)));
  ASSERT_TRUE(outcome);
  auto [before, after, answered] = *outcome;
  EXPECT_EQ(answered, steps);
  EXPECT_LT(after, before + steps / 2);
}

TEST(Channel, ValuesArriveInOrderAndTheChannelClosesWithItsLastSender) {
  test::app();
  auto [tx, rx] = make_channel<int>();
  auto tx2 = tx;
  tx.send(1);
  tx2.send(2);
  tx.reset();
  auto r1 = test::run(rx.receive());
  auto r2 = test::run(rx.receive(std::chrono::milliseconds(10)));
  auto r3 = test::run(rx.receive(std::chrono::milliseconds(10)));
  EXPECT_EQ(r1.value, std::optional<int>(1));
  EXPECT_EQ(r2.value, std::optional<int>(2));
  EXPECT_EQ(r3.outcome, Receiver<int>::Outcome::timed_out);
  tx2.reset();
  EXPECT_EQ(test::run(rx.receive()).outcome, Receiver<int>::Outcome::closed);
  auto [tx3, rx3] = make_channel<int>();
  rx3.close();
  EXPECT_FALSE(tx3.send(3));
}

}  // namespace
}  // namespace tovren::matrix
