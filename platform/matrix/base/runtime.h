// The threads a Matrix client runs on: one I/O thread with an event loop (HTTP requests, the sync,
// timers) and a pool for blocking work (SQLite). The application names the threads; the library
// never creates threads of its own.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <string>
#include <type_traits>

#include "mx/base/error.h"

namespace mx {

namespace detail {
template <typename T>
struct is_result : std::false_type {};
template <typename T>
struct is_result<std::expected<T, Error>> : std::true_type {};
template <typename T>
struct task_value;
template <typename T>
struct task_value<QCoro::Task<T>> { using type = T; };

// Awaits a future that may be cancelled (its producer gone) without throwing.
template <typename R>
QCoro::Task<R> await_result(QFuture<R> future) {
  co_await QFuture<void>(future);
  if (future.resultCount() == 0) co_return fail(ErrorKind::cancelled, "the operation was abandoned");
  co_return future.result();
}

void set_current_thread_name(const std::string& name);

// The runtime whose pool the current thread belongs to (set by its first blocking() job; nullptr:
// none), so that a runtime released on one of its own pool threads does not wait for itself.
inline thread_local const void* pool_thread_of = nullptr;

// The spawned bodies still running: when the runtime stops, a body suspended on the I/O thread
// is never resumed, so its awaiting caller is answered here instead.
class SpawnedBodies {
 public:
  std::size_t add(std::function<void()> abandon);
  void remove(std::size_t id);
  // Runs (once) the abandon function of every body that has not finished.
  void abandon_all();

 private:
  std::mutex mutex_;
  std::size_t next_ = 0;
  std::map<std::size_t, std::function<void()>> entries_;
};
}  // namespace detail

class Runtime {
 public:
  struct Options {
    std::string thread_name = "mx";  // OS name of the I/O thread and the pool threads
    int workers = 0;                 // pool size; 0: one per available core
  };
  // Starts the I/O thread. The caller may be any thread.
  static std::shared_ptr<Runtime> create(Options options);
  // Stops the I/O thread's event loop and waits for the thread to end, then for the pool's running
  // work; work not yet started is dropped, and callers awaiting any of it see kind cancelled. The
  // wait can be long (a pool job runs to its end). When the last reference goes on the I/O thread
  // or on a pool thread that ran blocking() work, that thread cannot wait for itself: the wait
  // moves to a detached thread.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // An object living on the I/O thread; QObjects the client creates are moved there.
  [[nodiscard]] QObject* io_context() const { return context_; }
  [[nodiscard]] QThread* io_thread() const { return thread_; }
  [[nodiscard]] QThreadPool* pool() { return pool_.get(); }
  [[nodiscard]] const std::string& thread_name() const { return options_.thread_name; }

  // Runs the coroutine `body()` (returning QCoro::Task<Result<T>>) on the I/O thread and awaits it
  // from the calling thread, which needs an event loop.
  template <typename F>
  auto spawn(F body) -> QCoro::Task<typename detail::task_value<std::invoke_result_t<F>>::type> {
    using R = typename detail::task_value<std::invoke_result_t<F>>::type;
    static_assert(detail::is_result<R>::value, "spawned bodies return mx::Result");
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> future = promise->future();
    std::size_t id = spawned_->add([weak = std::weak_ptr<QPromise<R>>(promise)] {
      if (auto p = weak.lock()) {
        p->addResult(R(fail(ErrorKind::cancelled, "the operation was abandoned")));
        p->finish();
      }
    });
    QMetaObject::invokeMethod(context_, [promise, id, spawned = spawned_, body = std::move(body)]() mutable {
      [](std::shared_ptr<QPromise<R>> p, std::size_t id, std::shared_ptr<detail::SpawnedBodies> spawned, F b) -> QCoro::Task<> {
        R r = co_await b();
        spawned->remove(id);
        p->addResult(std::move(r));
        p->finish();
      }(promise, id, std::move(spawned), std::move(body));
    });
    return detail::await_result(std::move(future));
  }

  // Runs the plain function `work()` (returning Result<T>) on the pool and awaits it.
  template <typename F>
  auto blocking(F work) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    static_assert(detail::is_result<R>::value, "blocking work returns mx::Result");
    std::string name = options_.thread_name;
    const void* owner = spawned_.get();
    QFuture<R> future = QtConcurrent::run(pool_.get(), [name, owner, work = std::move(work)]() mutable -> R {
      detail::set_current_thread_name(name);
      detail::pool_thread_of = owner;  // the pool is this runtime's alone
      return work();
    });
    return detail::await_result(std::move(future));
  }

 private:
  explicit Runtime(Options options);
  Options options_;
  QThread* thread_ = nullptr;
  QObject* context_ = nullptr;
  std::unique_ptr<QThreadPool> pool_;
  std::shared_ptr<detail::SpawnedBodies> spawned_ = std::make_shared<detail::SpawnedBodies>();
};

}  // namespace mx
