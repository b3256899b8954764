// The heap of every thread gives back what it freed at its top. glibc otherwise keeps, at the top
// of each thread's arena, up to twice the largest mapped block freed lately (up to 64 MiB), and
// malloc_trim hands back only the main arena's top: once the pool's threads have built a large room
// list, each kept some 15 MB that the process held for its whole life. Called first in main.
#pragma once

#include <cstddef>

namespace tovren {

// Above this, the free memory at an arena's top goes back to the system when a block is freed.
inline constexpr std::size_t heap_top_kept_bytes = std::size_t{4} << 20;

void keep_heap_tops_small();

}  // namespace tovren
