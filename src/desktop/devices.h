// The media device worker: every blocking device step (opening or switching audio devices, listing
// them, cameras, screen capture, the media session) runs on a thread of its own named
// "tovren-media-device", and the awaiting task gives up after 30 seconds. A late result is
// released on the worker thread, never on the caller's.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qcorosignal.h>
#include <qcorotask.h>

#include "base/error.h"

namespace tovren {

inline constexpr char kMediaWorkerStartFailedText[] = "Could not start a media device worker";
inline constexpr char kMediaWorkerStoppedText[] = "The media device worker stopped unexpectedly";
inline constexpr char kMediaWorkerTimeoutText[] =
    "The device did not respond within 30 seconds. Check its connection and OS permissions, then retry.";
inline constexpr std::chrono::milliseconds kMediaDeviceTimeout{30000};
inline constexpr char kMediaDeviceThreadName[] = "tovren-media-device";

namespace detail {

// Lives on the awaiting thread; the worker posts `finished` to it while it still exists.
class MediaDeviceWaiter : public QObject {
  Q_OBJECT
 signals:
  void finished();
};

// Starts `body` on a new named, detached thread; false with the OS reason when it cannot.
bool start_media_device_thread(std::function<void()> body, std::string& reason);

}  // namespace detail

// Completes with the operation's value or with one of the worker's three errors. `limit` is 30 s;
// only tests pass another.
template <typename Operation, typename T = std::invoke_result_t<Operation>>
QCoro::Task<Result<T>> run_media_device_task(Operation operation,
                                             std::chrono::milliseconds limit = kMediaDeviceTimeout) {
  struct Shared {
    std::mutex mutex;
    std::unique_ptr<T> value;
    bool stopped = false;    // the operation ended without a value
    bool abandoned = false;  // the caller gave up: a late value is dropped on the worker
    QPointer<detail::MediaDeviceWaiter> waiter;
  };
  auto waiter = std::make_unique<detail::MediaDeviceWaiter>();
  auto shared = std::make_shared<Shared>();
  shared->waiter = waiter.get();

  auto body = [shared, operation = std::move(operation)]() mutable {
    std::unique_ptr<T> value;
    try {
      value = std::make_unique<T>(operation());
    } catch (...) {
    }
    std::unique_lock lock(shared->mutex);
    if (shared->abandoned) {
      lock.unlock();
      value.reset();  // released here, on the worker thread
      return;
    }
    if (value) shared->value = std::move(value);
    else shared->stopped = true;
    if (shared->waiter) QMetaObject::invokeMethod(shared->waiter.data(), "finished", Qt::QueuedConnection);
  };
  std::string reason;
  if (!detail::start_media_device_thread(std::move(body), reason)) {
    co_return std::unexpected(Error(kMediaWorkerStartFailedText, {reason}));
  }
  QTimer::singleShot(limit, waiter.get(), [w = waiter.get()] { emit w->finished(); });
  co_await qCoro(waiter.get(), &detail::MediaDeviceWaiter::finished);

  std::unique_ptr<T> result;
  bool stopped = false;
  {
    std::lock_guard lock(shared->mutex);
    shared->abandoned = true;
    result = std::move(shared->value);
    stopped = shared->stopped;
  }
  if (result) co_return std::move(*result);
  if (stopped) co_return std::unexpected(Error(kMediaWorkerStoppedText));
  co_return std::unexpected(Error(kMediaWorkerTimeoutText));
}

}  // namespace tovren
