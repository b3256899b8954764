/*
 * Hands out one lock per room and event type from a table shared by the whole process, whose
 * entries are never removed.
 */
#include "matrix/permissions/state_changes.h"

#include <map>
#include <mutex>
#include <utility>

namespace tovren::matrix {

namespace {
struct Queues {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<AsyncMutex>> by_key;
};
Queues& queues() {
  static Queues q;
  return q;
}
}  // namespace

QCoro::Task<AsyncMutex::Guard> enter_state_change(std::string room_id, std::string event_type) {
  std::shared_ptr<AsyncMutex> gate;
  {
    auto& q = queues();
    std::lock_guard lock(q.mutex);
    auto& slot = q.by_key[{std::move(room_id), std::move(event_type)}];
    if (!slot) slot = std::make_shared<AsyncMutex>();
    // Copied out so the table's mutex is released before the wait, which may suspend the
    // coroutine.
    gate = slot;
  }
  co_return co_await gate->lock();
}

}  // namespace tovren::matrix
