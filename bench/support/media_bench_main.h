// The main of a benchmark whose call media run in the media tests' network namespace and whose
// runs sit inside one gtest test (the window tests' environment: their X server, the application
// as the program sets it up).
#pragma once

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "network_namespace.h"

namespace tovren::bench {

// Enters the network namespace while the process has one thread, as the media tests do; a machine
// without one still runs, and each benchmark that needs it says so.
inline int media_bench_main(int argc, char** argv) {
  tovren::testing::enter_network_namespace();
  if (!tovren::testing::network_namespace_problem().empty())
    std::fprintf(stderr, "no network namespace for media: %s\n", tovren::testing::network_namespace_problem().c_str());
  benchmark::Initialize(&argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  benchmark::Shutdown();
  return status;
}

}  // namespace tovren::bench
