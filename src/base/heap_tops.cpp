#include "base/heap_tops.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>

namespace tovren {

namespace {

// Below the size from which a block is mapped on its own (128 KiB, fixed by the trim threshold).
constexpr std::size_t warm_block_bytes = std::size_t{64} << 10;
constexpr std::size_t warm_step_bytes = std::size_t{1} << 20;
constexpr std::size_t page_bytes = 4096;

}  // namespace

void keep_heap_tops_small() {
  // A fixed threshold also fixes the size from which blocks are mapped on their own (128 KiB), so a
  // large block no longer raises what every arena keeps.
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(heap_top_kept_bytes));
}

void HeapWarmUp::step() {
  for (std::size_t taken = 0; taken < warm_step_bytes; taken += warm_block_bytes) {
    void* block = std::malloc(warm_block_bytes);
    if (!block) return;
    // Volatile: stores to a block that is only freed afterwards may otherwise be left out.
    volatile char* bytes = static_cast<char*>(block);
    for (std::size_t at = 0; at < warm_block_bytes; at += page_bytes) bytes[at] = 0;
    blocks_.push_back(block);
  }
}

void HeapWarmUp::finish() {
  if (blocks_.empty()) return;
  // The highest block stays taken for the process's life, between the freed ones and the top.
  auto fence = std::max_element(blocks_.begin(), blocks_.end());
  static void* kept_fence = nullptr;
  std::free(kept_fence);
  kept_fence = *fence;
  blocks_.erase(fence);
  for (void* block : blocks_) std::free(block);
  blocks_.clear();
}

}  // namespace tovren
