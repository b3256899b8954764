// The camera's frame callback: every source format decoded to RGBA (MJPEG from real JPEGs made here
// with libjpeg-turbo), short and malformed buffers counted as failures without touching the preview
// or the health, the once-a-second diagnostics line, and the enabled flag.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "generated_camera.h"
#include "video/camera_decode.h"

using namespace tovren::video;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Quality 95 and TJSAMP_444 keep colour from being averaged across the edge between two bars, so
// the decoded bars stay close to their table values. The check is an EXPECT because a gtest ASSERT
// needs a function that returns void.
Bytes make_jpeg(std::uint32_t w, std::uint32_t h) {
  const Bytes rgba = generated_camera_picture(w, h);
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(tj, rgba.data(), int(w), 0, int(h), TJPF_RGBA, &jpeg, &size, TJSAMP_444, 95, 0), 0);
  // libjpeg-turbo allocates the output itself because jpeg starts null, so the bytes are copied
  // out before tjFree gives that buffer back.
  Bytes out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

// One callback state with its outputs in reach: the preview slot, a receiver subscribed before any
// decode, and the diagnostics lines. The lambda captures this, so a Fixture must stay where it was
// built; a copy would go on writing to the first one's lines.
struct Fixture {
  CameraCallbackState state;
  FrameReceiver receiver;
  std::vector<std::string> lines;

  Fixture() {
    state.enabled = std::make_shared<std::atomic<bool>>(true);
    state.health = new_capture_health();
    state.latest_frame = std::make_shared<LatestFrameSlot>();
    receiver = state.sender.subscribe();
    state.write_diagnostics = [this](const std::string& line) { lines.push_back(line); };
  }
  std::optional<RgbaFrame> latest() {
    std::lock_guard lock(state.latest_frame->mutex);
    return state.latest_frame->frame;
  }
};

// The RGBA pixel at (x, y) of a frame.
std::array<int, 4> pixel(const RgbaFrame& f, std::uint32_t x, std::uint32_t y) {
  // For (2, 2) in a 3 × 3 frame the offset is (2 * 3 + 2) * 4 = 32, the last four of 36 bytes.
  // Nothing checks the range, so x and y must lie inside the frame.
  const auto* p = f.pixels->data() + (std::size_t(y) * f.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The tolerance covers what JPEG coding loses in the three colours; alpha gets none and must be
// exactly 255.
bool near(std::array<int, 4> got, std::array<int, 3> want, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  return got[3] == 255;
}

std::array<int, 3> bar(std::size_t i) { return {kGeneratedCameraBars[i][0], kGeneratedCameraBars[i][1], kGeneratedCameraBars[i][2]}; }

TEST(CameraDecode, EveryFormatGivesRgbaOrAFailure) {
  struct Case {
    const char* name;
    CameraSourceFormat format;
    Bytes bytes;
    std::uint32_t width, height;
    // Expected: nothing for a failure; else the frame's size, byte count and some pixels.
    bool decodes;
    std::uint32_t out_width = 0, out_height = 0;
    std::size_t out_bytes = 0;
    std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::array<int, 4>>> pixels{};
  };
  Bytes yuyv_black(640 * 480 * 2), yuyv_white(640 * 480 * 2);
  // YUYV alternates luma with chroma, so even bytes get the luma and odd ones the neutral 128.
  // Luma 16 gives C = 0 and black; 235 gives C = 219, and (298 * 219 + 128) >> 8 = 255, white.
  for (std::size_t i = 0; i < yuyv_black.size(); i += 2) {
    yuyv_black[i] = 16, yuyv_black[i + 1] = 128;
    yuyv_white[i] = 235, yuyv_white[i + 1] = 128;
  }
  // NV12 2 × 2: one chroma pair (U 160, V 100) for four lumas.
  const Bytes nv12{120, 60, 16, 235, 160, 100};
  const Bytes jpeg = make_jpeg(64, 32);
  // Offered below with its true 64 × 32 mode, so only the missing second half can make it fail.
  const Bytes cut_jpeg(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);

  // In the YUYV colour row C = 120 - 16 = 104, D = 160 - 128 = 32 and E = 100 - 128 = -28, so the
  // first red is (298 * 104 - 409 * 28 + 128) >> 8 = 76. Two refusals have the right byte count: 3
  // × 1 YUYV is 6 bytes, but a group of 4 carries two pixels, and 3 × 2 NV12 is 9 bytes, but its
  // width is odd.
  const std::vector<Case> cases = {
      {"YUYV black", CameraSourceFormat::Yuyv, yuyv_black, 640, 480, true, 640, 480, 640 * 480 * 4,
       {{{0, 0}, {0, 0, 0, 255}}, {{639, 479}, {0, 0, 0, 255}}}},
      {"YUYV white", CameraSourceFormat::Yuyv, yuyv_white, 640, 480, true, 640, 480, 640 * 480 * 4,
       {{{1, 0}, {255, 255, 255, 255}}}},
      // Y0 U Y1 V with colour: (298·C + 409·E + 128) >> 8 and its siblings, clamped.
      {"YUYV colour", CameraSourceFormat::Yuyv, {120, 160, 60, 100}, 2, 1, true, 2, 1, 8,
       {{{0, 0}, {76, 131, 186, 255}}, {{1, 0}, {6, 61, 116, 255}}}},
      {"YUYV length not a multiple of 4", CameraSourceFormat::Yuyv, {16, 128, 16, 128, 16, 128}, 3, 1, false},
      {"YUYV short of its mode", CameraSourceFormat::Yuyv, Bytes(640 * 240 * 2, 128), 640, 480, false},
      {"NV12", CameraSourceFormat::Nv12, nv12, 2, 2, true, 2, 2, 16,
       {{{0, 0}, {76, 131, 186, 255}}, {{1, 0}, {6, 61, 116, 255}}, {{0, 1}, {0, 10, 65, 255}},
        {{1, 1}, {210, 255, 255, 255}}}},
      {"NV12 odd width", CameraSourceFormat::Nv12, Bytes(3 * 2 * 3 / 2), 3, 2, false},
      {"NV12 wrong size", CameraSourceFormat::Nv12, Bytes(5), 2, 2, false},
      {"GRAY", CameraSourceFormat::Gray, {0, 200}, 2, 1, true, 2, 1, 8,
       {{{0, 0}, {0, 0, 0, 255}}, {{1, 0}, {200, 200, 200, 255}}}},
      {"GRAY short", CameraSourceFormat::Gray, {7}, 2, 1, false},
      {"RAWRGB odd size, trailing bytes ignored", CameraSourceFormat::RawRgb,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 98, 99}, 3, 3,
       true, 3, 3, 36, {{{0, 0}, {1, 2, 3, 255}}, {{2, 2}, {25, 26, 27, 255}}}},
      {"RAWBGR", CameraSourceFormat::RawBgr, {1, 2, 3}, 1, 1, true, 1, 1, 4, {{{0, 0}, {3, 2, 1, 255}}}},
      {"RAWRGB truncated", CameraSourceFormat::RawRgb, {1, 2, 3, 4, 5}, 2, 1, false},
      {"empty mode", CameraSourceFormat::RawRgb, {}, 0, 0, false},
      {"MJPEG smaller than the mode", CameraSourceFormat::Mjpeg, jpeg, 128, 64, false},
      {"MJPEG cut short", CameraSourceFormat::Mjpeg, cut_jpeg, 64, 32, false},
      {"MJPEG not a JPEG", CameraSourceFormat::Mjpeg, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 2, false},
      {"MJPEG empty", CameraSourceFormat::Mjpeg, {}, 2, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    decode_camera_frame(f.state, CameraBuffer{c.bytes, c.width, c.height, c.format});
    const auto frame = f.latest();
    if (!c.decodes) {
      EXPECT_FALSE(frame);
      EXPECT_EQ(f.state.failures, 1u);
      // A deadline of now only polls: a frame sent by the decode would already be queued, so
      // TimedOut means the failed one never went out.
      EXPECT_EQ(f.receiver.receive_until(std::chrono::steady_clock::now()).kind, FrameReceive::Kind::TimedOut);
      std::lock_guard lock(f.state.health->mutex);
      EXPECT_FALSE(f.state.health->has_frame);
      continue;
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(f.state.failures, 0u);
    EXPECT_EQ(frame->width, c.out_width);
    EXPECT_EQ(frame->height, c.out_height);
    EXPECT_EQ(frame->pixels->size(), c.out_bytes);
    for (const auto& [at, want] : c.pixels) EXPECT_EQ(pixel(*frame, at.first, at.second), want) << at.first << "," << at.second;
    const auto sent = f.receiver.receive_until(std::chrono::steady_clock::now());
    ASSERT_EQ(sent.kind, FrameReceive::Kind::Frame);
    EXPECT_EQ(sent.frame.pixels, frame->pixels);  // one buffer, shared
    std::lock_guard lock(f.state.health->mutex);
    EXPECT_TRUE(f.state.health->has_frame);
  }
}

TEST(CameraDecode, AJpegUsesItsOwnSizeEvenWhenLargerThanTheMode) {
  const Bytes jpeg = make_jpeg(64, 32);
  // The first mode matches the picture and the second is half its size; both must give 64 × 32. A
  // mode larger than the picture is refused instead, as the 128 × 64 case above shows.
  for (const auto& [mode_w, mode_h] : {std::pair{64u, 32u}, std::pair{32u, 16u}}) {
    SCOPED_TRACE(std::to_string(mode_w) + "x" + std::to_string(mode_h));
    Fixture f;
    decode_camera_frame(f.state, CameraBuffer{jpeg, mode_w, mode_h, CameraSourceFormat::Mjpeg});
    const auto frame = f.latest();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 64u);
    ASSERT_EQ(frame->height, 32u);
    EXPECT_EQ(frame->pixels->size(), 64u * 32 * 4);
    // Rows read with the picture's own length keep every bar in its quarter on every row.
    for (std::uint32_t y : {0u, 15u, 31u})
      for (std::size_t b = 0; b < 4; ++b)
        EXPECT_TRUE(near(pixel(*frame, std::uint32_t(b * 16 + 8), y), bar(b), 12)) << "bar " << b << " row " << y;
  }
}

TEST(CameraDecode, FailuresAreReportedAtMostOnceASecond) {
  Fixture f;
  const auto t0 = std::chrono::steady_clock::now();
  f.state.last_report_at = t0;
  const Bytes bad{1, 2, 3};
  const CameraBuffer buffer{bad, 640, 480, CameraSourceFormat::Yuyv};
  // Times are passed in, so nothing has to wait. Failures at 0 to 810 ms are counted silently; the
  // eleventh, at exactly 1000 ms, completes the second and is itself included, hence 11 in the
  // line and not 10.
  for (int i = 0; i < 10; ++i) decode_camera_frame(f.state, buffer, t0 + i * 90ms);
  EXPECT_TRUE(f.lines.empty());
  decode_camera_frame(f.state, buffer, t0 + 1000ms);
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0], "Tovren camera diagnostics: failed to decode 11 frame(s) in the last second (source format: YUYV)\n");
  EXPECT_EQ(f.state.failures, 0u);
  // The second is measured from the last report: 1500 ms is only halfway, 2000 ms completes it, so
  // these two failures share one line.
  decode_camera_frame(f.state, CameraBuffer{bad, 2, 2, CameraSourceFormat::Mjpeg}, t0 + 1500ms);
  decode_camera_frame(f.state, CameraBuffer{bad, 2, 2, CameraSourceFormat::Mjpeg}, t0 + 2000ms);
  ASSERT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.lines[1], "Tovren camera diagnostics: failed to decode 2 frame(s) in the last second (source format: MJPEG)\n");
}

TEST(CameraDecode, ADisabledCameraLeavesThePreviewAndTheHealthAlone) {
  Fixture f;
  f.state.enabled->store(false);
  // A valid 1 × 1 frame, so the cleared flag alone can keep it out of the preview.
  const Bytes rgb{1, 2, 3};
  decode_camera_frame(f.state, CameraBuffer{rgb, 1, 1, CameraSourceFormat::RawRgb});
  EXPECT_FALSE(f.latest());
  const auto at = f.state.health->last_frame_at;
  // rfind at position 0 tests for a prefix, and a missing message becomes an empty string and
  // fails. The stall message must still come, since a frame from a disabled camera does not count
  // as delivered.
  EXPECT_EQ(capture_stall_message(*f.state.health, "Camera", at + 61s).value_or("").rfind("Camera is not delivering", 0), 0u);
  f.state.enabled->store(true);
  decode_camera_frame(f.state, CameraBuffer{rgb, 1, 1, CameraSourceFormat::RawRgb});
  EXPECT_TRUE(f.latest());
}

}  // namespace
