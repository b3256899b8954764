// Media tests run in a network namespace of their own: libwebrtc gathers no candidates on the
// loopback interface, so the namespace has `lo` and a veth pair with private addresses, and no
// traffic leaves it. The test's main enters it before any thread starts; the SFU, the focus
// service, peers and test homeservers started afterwards live in it too.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tovren::testing {

// The address the SFU and the focus service listen on (one end of the veth pair).
inline constexpr const char* media_host = "10.201.0.1";

// Makes a fresh network namespace for this process and enters it: lo up, veth pair "tvn0"
// (10.201.0.1/24) and "tvn1" (10.201.0.2/24) up. Call while the process has one thread. On
// failure the process stays where it was and network_namespace_problem() says why.
bool enter_network_namespace();

// Empty inside the namespace; otherwise why it could not be made.
const std::string& network_namespace_problem();

}  // namespace tovren::testing

// Skips the current test, with the reason, when it is not inside the namespace.
#define TOVREN_REQUIRE_NETWORK_NAMESPACE()                                                              \
  do {                                                                                                  \
    if (!::tovren::testing::network_namespace_problem().empty())                                        \
      GTEST_SKIP() << "no network namespace for media: " << ::tovren::testing::network_namespace_problem(); \
  } while (0)
