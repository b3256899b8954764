// Large lists of plain values taken apart on a pool thread: freeing thousands of records costs the
// UI thread a good part of a frame. Only values no other thread can reach are handed over.
#pragma once

#include <QThreadPool>

#include <cstddef>
#include <utility>

namespace tovren::ui {

// From this many records on, freeing a list is worth a pool thread.
inline constexpr std::size_t worth_freeing_elsewhere = 1000;

template <typename T>
void free_on_a_pool_thread(T value) {
  QThreadPool::globalInstance()->start([value = std::move(value)]() mutable { value = T{}; });
}

}  // namespace tovren::ui
