// What a thread's heap frees at its top goes back to the system, also after a large block (mapped
// on its own) was freed, which would otherwise raise what every heap keeps to twice its size; a
// heap warmed up ahead hands out pages that are mapped already.
#include <gtest/gtest.h>

#include <sys/resource.h>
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

long thread_page_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// The page faults of taking and writing 12 MiB in 1 KiB blocks on a thread of its own, after that
// thread's heap was warmed up by `warm_steps` MiB (none: not warmed up).
long faults_taking_12_mib(int warm_steps) {
  long faults = 0;
  std::thread([&] {
    tovren::HeapWarmUp warm;
    for (int i = 0; i < warm_steps; ++i) warm.step();
    warm.finish();
    std::vector<void*> blocks(12 * 1024);
    const long before = thread_page_faults();
    for (void*& b : blocks) {
      b = std::malloc(1024);
      std::memset(b, 1, 1024);
    }
    faults = thread_page_faults() - before;
    for (void* b : blocks) std::free(b);
  }).join();
  return faults;
}

TEST(HeapTops, AWarmedUpHeapHandsOutPagesMappedAlready) {
  tovren::keep_heap_tops_small();
  // 3,072 pages: a heap not warmed up maps at least the 2,048 beyond the 4 MiB its top may keep.
  // Cold first: a thread's heap goes on to the next thread, warmed-up pages and all.
  const long cold = faults_taking_12_mib(0);
  const long warmed = faults_taking_12_mib(16);
  EXPECT_GT(cold, 1000);
  EXPECT_LT(warmed, 300) << "not warmed up: " << cold;
}

}  // namespace
