#include "matrix/session/session_runtime.h"

#include <pthread.h>

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/logging.h"

namespace tovren::matrix {

void broken_invariant(std::string_view text) {
  log_target("tovren::matrix")->critical("{}", text);
  std::abort();
}

mx::Runtime& SessionRuntime::get() const { return *shared(); }

const std::shared_ptr<mx::Runtime>& SessionRuntime::shared() const {
  if (!runtime_ || !*runtime_) broken_invariant("session runtime is alive until drop");
  return *runtime_;
}

Result<Held<SessionRuntime>> build_matrix_runtime() {
  std::shared_ptr<mx::Runtime> inner;
  try {
    inner = mx::Runtime::create({.thread_name = matrix_thread_name, .workers = 0});
  } catch (const std::exception& e) {
    return std::unexpected(Error("could not create the Matrix runtime", {e.what()}));
  }
  mx::Runtime* raw = inner.get();
  // The runtime's destructor stops its I/O thread and waits for it, so it must never run on that
  // thread or on the thread that lets go of the last reference: it runs on a thread of its own.
  std::shared_ptr<mx::Runtime> outer(raw, [inner = std::move(inner)](mx::Runtime*) mutable {
    auto doomed = std::move(inner);
    try {
      std::thread([doomed = std::move(doomed)]() mutable { doomed.reset(); }).detach();
    } catch (const std::system_error&) {
      // No thread for the shut-down: the runtime is left running rather than blocking the caller.
      new std::shared_ptr<mx::Runtime>(std::move(doomed));
    }
  });
  return Held<SessionRuntime>{std::make_shared<SessionRuntime>(std::move(outer))};
}

QCoro::Task<Result<Held<SessionRuntime>>> create_matrix_runtime() {
  auto promise = std::make_shared<QPromise<Result<Held<SessionRuntime>>>>();
  promise->start();
  QFuture<Result<Held<SessionRuntime>>> future = promise->future();
  try {
    std::thread([promise]() mutable {
      pthread_setname_np(pthread_self(), runtime_init_thread_name);
      promise->addResult(build_matrix_runtime());
      promise->finish();
      promise.reset();
    }).detach();
  } catch (const std::system_error& e) {
    co_return std::unexpected(Error("could not start Matrix runtime initializer", {e.what()}));
  }
  co_await QFuture<void>(future);
  if (future.resultCount() == 0) co_return fail("Matrix runtime initializer stopped");
  co_return future.result();
}

}  // namespace tovren::matrix
