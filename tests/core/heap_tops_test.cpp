// What a thread's heap frees at its top goes back to the system, also after a large block (mapped
// on its own) was freed, which would otherwise raise what every heap keeps to twice its size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "base/heap_tops.h"

namespace {

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void* volatile large_block;  // kept from the optimiser, which may drop a block nothing reads

TEST(HeapTops, AThreadsFreedBlocksGoBackAfterALargeBlockWasFreed) {
  tovren::keep_heap_tops_small();
  constexpr std::size_t large = std::size_t{16} << 20, block = 1024;
  std::vector<void*> blocks(24 * 1024);  // 24 MiB in the thread's heap
  std::thread([&] {
    large_block = std::malloc(large);
    std::memset(large_block, 1, large);
    std::free(large_block);
    for (void*& b : blocks) {
      b = std::malloc(block);
      std::memset(b, 1, block);
    }
  }).join();
  const double held = resident_mib();
  // Oldest first, so that the last one freed joins them all to the free memory at the top.
  for (void* b : blocks) std::free(b);
  EXPECT_GT(held - resident_mib(), 16.0) << "resident with the blocks: " << held << " MiB";
}

}  // namespace
