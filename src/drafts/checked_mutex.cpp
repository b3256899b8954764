/*
 * Takes the mutex first and only then reads the broken flag, which a failing Guard sets before
 * unlocking, so the next holder sees it.
 */
#include "drafts/checked_mutex.h"

#include <cstdio>
#include <cstdlib>

namespace tovren {

CheckedMutex::Guard CheckedMutex::lock() {
  mutex_.lock();
  if (broken_.load()) {
    mutex_.unlock();
    std::fprintf(stderr, "%s\n", broken_message_);
    std::fflush(stderr);
    std::abort();
  }
  return Guard(this);
}

std::optional<CheckedMutex::Guard> CheckedMutex::try_lock_unbroken() {
  mutex_.lock();
  if (broken_.load()) {
    mutex_.unlock();
    return std::nullopt;
  }
  return Guard(this);
}

}  // namespace tovren
