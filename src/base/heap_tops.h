// The heap of every thread gives back what it freed at its top. glibc otherwise keeps, at the top
// of each thread's arena, up to twice the largest mapped block freed lately (up to 64 MiB), and
// malloc_trim hands back only the main arena's top: once the pool's threads have built a large room
// list, each kept some 15 MB that the process held for its whole life. Called first in main.
#pragma once

#include <cstddef>
#include <vector>

namespace tovren {

// Above this, the free memory at an arena's top goes back to the system when a block is freed.
inline constexpr std::size_t heap_top_kept_bytes = std::size_t{4} << 20;

void keep_heap_tops_small();

// Pages of this thread's heap touched ahead of their use: the first touch of a page costs a page
// fault, and the first frame's objects, made on the window's thread, meet thousands of them. Each
// step takes one more MiB from the heap and writes to each of its pages; `finish` frees it all, so
// that the heap hands those pages out again, mapped already. What finish frees lies below a block
// it keeps, so the heap's top is not given back to the system at once (the start's own malloc_trim
// hands back what is still unused once the start is over).
class HeapWarmUp {
 public:
  void step();
  void finish();

 private:
  std::vector<void*> blocks_;
};

}  // namespace tovren
