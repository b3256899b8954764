// The mixer's per-stream queue: what goes in comes out in order across the ring's wrap, and its
// limit keeps the newest samples.
#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <vector>

#include "audio/sample_ring.h"

namespace {

using tovren::audio::SampleRing;

std::vector<float> contents(const SampleRing& ring) {
  std::vector<float> out;
  for (std::size_t i = 0; i < ring.size(); ++i) out.push_back(ring[i]);
  std::vector<float> runs;
  ring.for_front(ring.size(), [&](std::span<const float> run, std::size_t at) {
    EXPECT_EQ(at, runs.size()) << "the runs follow each other";
    runs.insert(runs.end(), run.begin(), run.end());
  });
  EXPECT_EQ(runs, out) << "the runs hold what indexing holds";
  return out;
}

// Each step pushes `push` new samples (counting on from the last) under `limit`, then drops `drop`
// from the front; a deque doing the same is the reference.
TEST(SampleRing, HoldsWhatADequeWouldAcrossWrapsAndLimits) {
  const struct {
    std::size_t push, limit, drop;
  } steps[] = {
      {5, 8, 0},   // room made
      {2, 8, 4},   //
      {4, 8, 0},   // wraps past the end
      {3, 8, 2},   // full: the oldest go
      {20, 8, 0},  // more than the limit at once: its newest 8
      {6, 8, 7},   //
      {3, 12, 0},  // a larger limit: the ring grows, keeping what it holds in order
      {10, 12, 3}, //
      {2, 4, 0},   // a smaller limit keeps the newest 4
      {1, 4, 9},   // dropping more than held empties it
      {0, 4, 0},
  };
  SampleRing ring;
  std::deque<float> expected;
  float next = 0.0f;
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    const auto& s = steps[k];
    std::vector<float> pushed(s.push);
    std::iota(pushed.begin(), pushed.end(), next);
    next += static_cast<float>(s.push);
    ring.push_back(pushed, s.limit);
    expected.insert(expected.end(), pushed.begin(), pushed.end());
    while (expected.size() > s.limit) expected.pop_front();
    ring.drop_front(s.drop);
    for (std::size_t d = 0; d < s.drop && !expected.empty(); ++d) expected.pop_front();
    EXPECT_EQ(contents(ring), std::vector<float>(expected.begin(), expected.end()));
  }
  EXPECT_TRUE(ring.empty());
}

TEST(SampleRing, EqualRingsHoldTheSameSamplesWhereverTheyStart) {
  SampleRing a, b;
  const std::vector<float> one{1, 2, 3}, two{4, 5};
  a.push_back(one, 4);
  a.drop_front(2);
  a.push_back(two, 4);  // 3 4 5, wrapped
  b.push_back(std::vector<float>{3, 4, 5}, 4);
  EXPECT_EQ(a, b);
  b.drop_front(1);
  EXPECT_FALSE(a == b);
}

}  // namespace
