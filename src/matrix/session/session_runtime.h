// The session runtime: the "tovren-matrix" threads of one signed-in session (an I/O thread with an
// event loop, where the Matrix client lives and bodies run, and a pool for blocking work), built on
// the one-shot "matrix-runtime-init" thread and shut down in the background when its last holder
// lets go, so that releasing it never blocks the releasing thread.
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "mx/base/runtime.h"

namespace tovren::matrix {

inline constexpr const char* matrix_thread_name = "tovren-matrix";
inline constexpr const char* runtime_init_thread_name = "matrix-runtime-init";

// Ends the process after a broken internal invariant (logged with its text first).
[[noreturn]] void broken_invariant(std::string_view text);

// A shared pointer as the value of a task's Result. (g++ 12 cannot check std::expected's
// comparisons when a coroutine's value is an expected of a standard smart pointer; a plain struct
// around it avoids that.)
template <typename T>
struct Held {
  std::shared_ptr<T> ptr;
  T* operator->() const { return ptr.get(); }
  T& operator*() const { return *ptr; }
  explicit operator bool() const { return static_cast<bool>(ptr); }
};

class SessionRuntime {
 public:
  // Takes a runtime whose destruction already happens off the releasing thread (see build_matrix_runtime).
  explicit SessionRuntime(std::shared_ptr<mx::Runtime> runtime) : runtime_(std::move(runtime)) {}
  SessionRuntime(const SessionRuntime&) = delete;
  SessionRuntime& operator=(const SessionRuntime&) = delete;

  // The runtime; a released holder is a broken invariant ("session runtime is alive until drop").
  [[nodiscard]] mx::Runtime& get() const;
  [[nodiscard]] const std::shared_ptr<mx::Runtime>& shared() const;

 private:
  std::optional<std::shared_ptr<mx::Runtime>> runtime_;
};
using RuntimePtr = std::shared_ptr<SessionRuntime>;

// Builds the runtime on the calling thread (the initializer thread's body): every thread it starts
// is named "tovren-matrix", with one pool thread per available core. The returned runtime shuts
// itself down on a background thread when its last reference goes.
Result<Held<SessionRuntime>> build_matrix_runtime();

// Starts the detached "matrix-runtime-init" thread and awaits the runtime it builds, without
// blocking the calling thread (which needs an event loop).
QCoro::Task<Result<Held<SessionRuntime>>> create_matrix_runtime();

}  // namespace tovren::matrix
