/*
 * Checks how the two profiling settings are parsed from text, and that their environment readers
 * keep the first value they saw.
 */
#include "base/profiling.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovren {
namespace {

// Matching is exact, with no trimming or case folding, so " 0" and "FALSE" switch it on, as does
// an empty value. Text that is not valid UTF-8 counts as off.
TEST(ProfilingSwitch, OffOnlyWhenAbsentOrExactlyZeroOrFalse) {
  struct Case {
    std::optional<std::string_view> value;
    bool on;
  } cases[] = {
      {std::nullopt, false}, {"0", false}, {"false", false}, {"", true},
      {"1", true},           {"yes", true}, {"FALSE", true}, {" 0", true},
      {"\xff", false},       {"on\xc3", false},  // bytes that are not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(parse_profile_timeline_switch(c.value), c.on) << (c.value ? *c.value : "<absent>");
}

// Whatever does not parse falls back to 2 ms, including 18446744073709551616, which is one more
// than 64 bits hold. A plain "0" is kept as zero.
TEST(ProfilingThreshold, ParsesUnsignedDecimalWithOptionalPlus) {
  using std::chrono::milliseconds;
  struct Case {
    std::optional<std::string_view> value;
    milliseconds expected;
  } cases[] = {
      {"+5", milliseconds(5)},  {"0", milliseconds(0)},  {"17", milliseconds(17)},
      {"-5", milliseconds(2)},  {"5ms", milliseconds(2)}, {"", milliseconds(2)},
      {"+", milliseconds(2)},   {"18446744073709551616", milliseconds(2)},
      {"\xff\xfe", milliseconds(2)}, {std::nullopt, milliseconds(2)}, {" 5", milliseconds(2)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_profile_frame_threshold(c.value), c.expected) << (c.value ? *c.value : "<absent>");
}

TEST(ProfilingReaders, ComputeOnceAndIgnoreLaterChanges) {
  ::setenv("TOVREN_PROFILE_FRAME_MS", "9", 1);
  ::setenv("TOVREN_PROFILE_TIMELINE", "1", 1);
  auto first = read_profile_frame_threshold();
  bool first_switch = read_profile_timeline_switch();
  ::setenv("TOVREN_PROFILE_FRAME_MS", "40", 1);
  ::setenv("TOVREN_PROFILE_TIMELINE", "0", 1);
  // Compared with the first reading rather than with 9, which also holds if something in the
  // process read the settings earlier.
  EXPECT_EQ(read_profile_frame_threshold(), first);
  EXPECT_EQ(read_profile_timeline_switch(), first_switch);
}

}  // namespace
}  // namespace tovren
