// The capture health record: when a camera or a screen share counts as stalled, and what a stored
// failure and a later frame do to the text.
#include <gtest/gtest.h>

#include "video/capture_health.h"

using namespace tovren::video;
using namespace std::chrono_literals;

namespace {

// The whole sentence expected for the label "Camera". The label given to capture_stall_message
// opens the text, so the second test expects the same wording after "Screen share".
const std::string kCameraStalled =
    "Camera is not delivering frames. Check the device, capture permission or selected window, then turn it on again.";

// Both limits are exclusive. Before the first frame a capture has 60 s, so 60'000ms is still
// healthy and 60'100ms is stalled; once a frame has arrived the limit drops to 10 s.
TEST(CaptureHealth, StallLimitsBeforeAndAfterTheFirstFrame) {
  struct Case {
    bool has_frame;
    std::chrono::milliseconds since_last;
    bool stalled;
  };
  const Case cases[] = {
      {false, 59'999ms, false}, {false, 60'000ms, false}, {false, 60'100ms, true},
      {true, 10'000ms, false},  {true, 10'100ms, true},   {true, 0ms, false},
  };
  for (const auto& c : cases) {
    auto health = new_capture_health();
    if (c.has_frame) record_capture_frame(*health);
    // The elapsed time is added to the stored moment, not to a fresh clock reading, which would
    // lie slightly later and push the exact 10'000ms case over its limit. The field is usable
    // without a frame too, as the first three cases show.
    const auto at = health->last_frame_at;
    const auto text = capture_stall_message(*health, "Camera", at + c.since_last);
    SCOPED_TRACE(testing::Message() << "has_frame=" << c.has_frame << " after " << c.since_last.count() << "ms");
    if (c.stalled)
      EXPECT_EQ(text, kCameraStalled);
    else
      EXPECT_EQ(text, std::nullopt);
  }
}

TEST(CaptureHealth, StoredErrorShowsAtOnceAndTheNextFrameClearsIt) {
  auto health = new_capture_health();
  const std::string stopped = "Screen capture stopped. Check permission or choose another window, then share again.";
  set_capture_error(*health, stopped);
  // No time has passed since last_frame_at, so this text can only come from the stored error, not
  // from a limit.
  EXPECT_EQ(capture_stall_message(*health, "Screen share", health->last_frame_at), stopped);
  record_capture_frame(*health);
  EXPECT_EQ(capture_stall_message(*health, "Screen share", health->last_frame_at), std::nullopt);
  // 11 s is over the 10 s limit that holds after a frame. The general stall text comes back here,
  // not the stored one, so the frame removed the error for good.
  EXPECT_EQ(capture_stall_message(*health, "Screen share", health->last_frame_at + 11s),
            "Screen share is not delivering frames. Check the device, capture permission or selected window, then "
            "turn it on again.");
}

}  // namespace
