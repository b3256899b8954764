// The Matrix task pattern. A UI-side entry (named after the operation) copies what the body needs,
// spawns the body (the same name with "_task") on the session runtime's I/O thread, where the
// Matrix client lives, and awaits it without blocking:
//
//   QCoro::Task<Result<std::string>> resolve_room_alias(SessionPtr session, std::string text) {
//     auto client = session->client.get();
//     auto work = [client, text]() { return resolve_room_alias_task(client, text); };
//     co_return co_await run_matrix_task(*session->runtime, task_failed::room_link_resolution, std::move(work));
//   }
//
// A body that throws or is abandoned gives the entry's failure text (task_texts.h) with the task
// failure as its cause; otherwise the body's own result is the entry's. Dropping the awaiting task
// does not cancel the body. Inside a body, `within` bounds one step by a time-out with a text of its
// own (and tells a step that threw apart by its text), and `run_blocking` runs file or SQLite work on
// the runtime's pool.
//
// g++ 12 destroys a lambda with captures twice when it is written directly as an argument of an
// awaited call: name the lambda first and pass it with std::move (tests/source_rules checks the
// tree for it).
#pragma once

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"
#include "mx/base/error.h"
#include "mx/base/runtime.h"
#include "matrix/session/session_runtime.h"

namespace tovren::matrix {

// A library failure as an application error: its text ("M_FORBIDDEN: ..." for homeserver errors).
inline bool is_request_failure(const mx::Error& e) {
  return e.kind == mx::ErrorKind::network || e.kind == mx::ErrorKind::timeout || e.kind == mx::ErrorKind::http;
}
inline Error to_error(const mx::Error& e) {
  Error out(e.text());
  out.request_failed = is_request_failure(e);
  return out;
}
// The library failure as the cause of a text of our own.
inline Error to_error(std::string text, const mx::Error& e) {
  Error out(std::move(text), {e.text()});
  out.request_failed = is_request_failure(e);
  return out;
}

// The time-outs of the session operations. Tests shorten them to exercise the time-out paths
// quickly; the program never changes them.
struct MatrixTimeouts {
  std::chrono::milliseconds login{30000};
  std::chrono::milliseconds registration_request{30000};
  std::chrono::milliseconds server_probe{30000};
  std::chrono::milliseconds store_open{30000};
  std::chrono::milliseconds session_restore{30000};
  std::chrono::milliseconds call_notice{5000};
  std::chrono::milliseconds link_preview{12000};
  std::chrono::milliseconds message_context{25000};
  std::chrono::milliseconds server_history{25000};
};
MatrixTimeouts& matrix_timeouts();

namespace detail {
template <typename T>
struct task_value;
template <typename T>
struct task_value<QCoro::Task<T>> {
  using type = T;
};
template <typename F>
using body_value_t = typename task_value<std::invoke_result_t<F&>>::type;

// Awaits a promise's future; nothing when it finished without a value.
template <typename T>
QCoro::Task<std::optional<T>> await_value(QFuture<T> future) {
  co_await QFuture<void>(future);
  if (future.resultCount() == 0) co_return std::nullopt;
  co_return future.result();
}
}  // namespace detail

// Runs `body()` (a QCoro::Task<T>) on the runtime's I/O thread and awaits it from the calling
// thread. Nothing when the body did not complete (it threw, or its runtime ended first).
template <typename F>
auto spawn_on_runtime(mx::Runtime& runtime, F body) -> QCoro::Task<std::optional<detail::body_value_t<F>>> {
  using T = detail::body_value_t<F>;
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  QMetaObject::invokeMethod(runtime.io_context(), [promise, body = std::move(body)]() mutable {
    [](std::shared_ptr<QPromise<T>> p, F b) -> QCoro::Task<> {
      try {
        T value = co_await b();
        p->addResult(std::move(value));
      } catch (...) {
        // The promise finishes without a value: the awaiting entry reports its failure text.
      }
      p->finish();
    }(std::move(promise), std::move(body));
  });
  co_return co_await detail::await_value(std::move(future));
}

// The entry side of the pattern: the body's result, or `failure_text` when it did not complete.
template <typename F>
auto run_matrix_task(SessionRuntime& runtime, std::string_view failure_text, F body)
    -> QCoro::Task<detail::body_value_t<F>> {
  auto keep = runtime.shared();  // the runtime stays up while this entry waits
  auto value = co_await spawn_on_runtime(*keep, std::move(body));
  if (!value) co_return std::unexpected(Error(std::string(failure_text), {"the task did not complete"}));
  co_return std::move(*value);
}

// What `within` ended with: the operation's value, or nothing. Nothing with `failure` set means the
// operation threw (the text is the exception's); nothing without it means the time-out came first.
template <typename T>
struct Bounded : std::optional<T> {
  std::optional<std::string> failure;
  [[nodiscard]] bool timed_out() const { return !this->has_value() && !failure; }
};

namespace detail {
// The text of the exception being handled.
inline std::string current_exception_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the operation failed with an unknown exception";
  }
}
}  // namespace detail

// Races `operation()` (a QCoro::Task<T>) against a timer on the current thread (which needs an
// event loop). Nothing when the timer won; the unfinished operation runs on, and its late result is
// dropped. An operation that throws first ends it at once with nothing and the exception's text.
// `operation` keeps alive whatever it captures until it ends.
template <typename F>
auto within(std::chrono::milliseconds limit, F operation) -> QCoro::Task<Bounded<detail::body_value_t<F>>> {
  using T = detail::body_value_t<F>;
  auto promise = std::make_shared<QPromise<T>>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Written once, by the operation, before it finishes the promise; read only after the future ended.
  auto failure = std::make_shared<std::optional<std::string>>();
  promise->start();
  QFuture<T> future = promise->future();
  // The timer holds the promise weakly: once the operation has answered, its result is not kept
  // alive until the time-out would have fired. It starts before the operation, whose first leg runs
  // right here until it first waits: a slow start counts against the limit too. It lives as long
  // as this call, so an answer stops it: a burst of bounded steps leaves no timers behind, each
  // of which the thread's timer list would carry (and fire for nothing) until its limit.
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [weak = std::weak_ptr<QPromise<T>>(promise), done] {
    if (auto p = weak.lock(); p && !done->exchange(true)) p->finish();
  });
  timer.start(limit);
  [](std::shared_ptr<QPromise<T>> p, std::shared_ptr<std::atomic<bool>> d, std::shared_ptr<std::optional<std::string>> f,
     F op) -> QCoro::Task<> {
    std::optional<T> value;
    std::optional<std::string> thrown;
    try {
      value.emplace(co_await op());
    } catch (...) {
      thrown = detail::current_exception_text();
    }
    if (!d->exchange(true)) {
      if (value) p->addResult(std::move(*value));
      else *f = std::move(thrown);
      p->finish();
    }
  }(promise, done, failure, std::move(operation));
  promise.reset();
  auto value = co_await detail::await_value(std::move(future));
  Bounded<T> out;
  if (value) out.emplace(std::move(*value));
  else out.failure = std::move(*failure);
  co_return out;
}

// Runs `work()` (returning a Result) on the runtime's pool, its thread named like the runtime's.
template <typename F>
auto run_blocking(mx::Runtime& runtime, F work) -> QCoro::Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  std::string name = runtime.thread_name();
  QFuture<R> future = QtConcurrent::run(runtime.pool(), [name, work = std::move(work)]() mutable -> R {
    mx::detail::set_current_thread_name(name);
    return work();
  });
  auto value = co_await detail::await_value(std::move(future));
  if (!value) co_return fail("the blocking work was abandoned");
  co_return std::move(*value);
}

}  // namespace tovren::matrix
