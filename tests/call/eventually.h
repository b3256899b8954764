#pragma once
// Waiting on the Qt event loop for what the call's tasks bring about.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace tovren {

// Runs the event loop until `done` holds; false when it did not within 10 seconds.
inline bool eventually(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace tovren
