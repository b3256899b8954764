// The main of media test executables: enters the network namespace first, while the process has
// one thread, then runs the tests. Listing the tests needs no namespace.
#include <gtest/gtest.h>

#include <cstring>

#include "network_namespace.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (!listing) tovren::testing::enter_network_namespace();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
