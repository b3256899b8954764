// The camera stream: the generated camera through open_camera_stream to next_camera_frame and the
// preview, the frames ending when the stream is released, the frame broadcast's lag handling, the
// choice of a camera by id with the exact error texts, and the real V4L2 layer on this machine.
#include <gtest/gtest.h>

#include <thread>

#include "generated_camera.h"
#include "video/camera.h"
#include "video/test_seams.h"

using namespace tovren;
using namespace tovren::video;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

// The number sits in all three colour bytes, so a test can tell which frame it got from byte 0
// alone.
RgbaFrame numbered(std::uint8_t n) {
  return RgbaFrame{std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{n, n, n, 255}), 1, 1};
}

class CameraTest : public ::testing::Test {
 protected:
  // An installed layer would otherwise stay in place for the next test; the V4L2 test installs
  // none and needs the machine's own cameras behind open_camera_stream.
  void TearDown() override { install_camera_layer(nullptr); }
};

TEST_F(CameraTest, GeneratedFramesReachTheConsumerAndThePreviewInEveryFormat) {
  for (const auto format : {CameraSourceFormat::Mjpeg, CameraSourceFormat::Yuyv, CameraSourceFormat::Nv12,
                            CameraSourceFormat::RawRgb, CameraSourceFormat::RawBgr}) {
    SCOPED_TRACE(camera_format_name(format));
    GeneratedCameraOptions options;
    options.width = 320;
    options.height = 240;
    options.format = format;
    install_camera_layer(generated_camera_layer(options));
    auto stream = open_camera_stream(std::nullopt);
    ASSERT_TRUE(stream) << stream.error().full_text();
    // Copied, because a reference into the stream would dangle once the stream is released below.
    const CameraFrames frames = (*stream)->frames;  // what the publication keeps
    auto next = next_camera_frame(frames, steady::now() + 20s);
    ASSERT_EQ(next.kind, NextCameraFrame::Kind::Frame);
    ASSERT_EQ(next.frame.width, 320u);
    ASSERT_EQ(next.frame.height, 240u);
    for (std::size_t b = 0; b < 4; ++b) {
      // Middle row, middle of each 80-pixel bar, away from the edges where JPEG or shared chroma
      // can mix two colours. For b = 1 that is pixel 120 * 320 + 120 = 38520, byte 154080.
      const auto* p = next.frame.pixels->data() + (120 * 320 + b * 80 + 40) * 4;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], kGeneratedCameraBars[b][i], 6) << "bar " << b << " channel " << i;
      EXPECT_EQ(p[3], 255);
    }
    const auto preview = camera_frame_source(**stream);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, 320u);

    // Releasing the stream ends the consumer's frames, though it still holds its copy.
    stream->reset();
    // Closed must be the first answer that is not a frame. TimedOut also leaves the loop, and the
    // check after it then fails for a stream that went quiet without ending.
    for (;;) {
      next = next_camera_frame(frames, steady::now() + 20s);
      if (next.kind != NextCameraFrame::Kind::Frame) break;  // frames still queued before the release
    }
    EXPECT_EQ(next.kind, NextCameraFrame::Kind::Closed);
  }
}

TEST(FrameBroadcast, ALaggingReceiverIsToldAndGoesOnWithTheOldestHeldFrame) {
  FrameSender sender;
  auto receiver = sender.subscribe();
  // Nothing is read while six frames go in, and the receiver can fall only four behind, so 1 and 2
  // are lost. The Lagged answer takes no frame with it: the next four reads give 3, 4, 5 and 6.
  for (std::uint8_t n = 1; n <= 6; ++n) EXPECT_TRUE(sender.send(numbered(n)));
  EXPECT_EQ(receiver.receive_until(steady::now()).kind, FrameReceive::Kind::Lagged);
  for (std::uint8_t n = 3; n <= 6; ++n) {
    const auto got = receiver.receive_until(steady::now());
    ASSERT_EQ(got.kind, FrameReceive::Kind::Frame);
    EXPECT_EQ((*got.frame.pixels)[0], n);
  }
  // Empty but not Closed, since the sender is still alive.
  EXPECT_EQ(receiver.receive_until(steady::now()).kind, FrameReceive::Kind::TimedOut);
  FrameSender unheard;
  EXPECT_FALSE(unheard.send(numbered(1)));  // nobody subscribed: dropped
}

TEST(FrameBroadcast, ALaggingCameraConsumerSkipsToTheNewestFrames) {
  FrameSender sender;
  CameraFrames frames;
  frames.receiver = std::make_shared<SharedFrameReceiver>();
  frames.receiver->receiver = sender.subscribe();
  for (std::uint8_t n = 1; n <= 6; ++n) sender.send(numbered(n));
  // The stale backlog is dropped whole: nothing is left to take.
  EXPECT_EQ(next_camera_frame(frames, steady::now() + 50ms).kind, NextCameraFrame::Kind::TimedOut);
  // Unlike the bare receiver above, which goes on with frame 3 after a lag, this consumer gets
  // only what is sent after it caught up.
  sender.send(numbered(7));
  const auto next = next_camera_frame(frames, steady::now() + 5s);
  ASSERT_EQ(next.kind, NextCameraFrame::Kind::Frame);
  EXPECT_EQ((*next.frame.pixels)[0], 7);
  { FrameSender gone = std::move(sender); }
  // The sender was moved into a block that has ended; the channel must close with it, although the
  // moved-from object is still in scope.
  EXPECT_EQ(next_camera_frame(frames, steady::now() + 5s).kind, NextCameraFrame::Kind::Closed);
}

TEST_F(CameraTest, TheChosenCameraIsFoundByIdOnly) {
  GeneratedCameraOptions options;
  options.width = 16;
  options.height = 16;
  options.format = CameraSourceFormat::RawRgb;
  // The third text of an entry is its id when filled in; otherwise the id is the name and the
  // description joined by a bar. The two Desk Cams therefore share one id and differ only in their
  // index.
  options.cameras = {
      {"Desk Cam", "Video4Linux Device @ /dev/video0", "", 0},
      {"Desk Cam", "Video4Linux Device @ /dev/video0", "", 1},
      {"Side Cam", "Video4Linux Device @ /dev/video2", "", 2},
      {"Named Cam", "whatever", "usb-0000:00:14.0-1", 3},
  };
  install_camera_layer(generated_camera_layer(options));

  auto listed = list_cameras();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 4u);
  EXPECT_EQ((*listed)[2], (DeviceChoice{"Side Cam|Video4Linux Device @ /dev/video2", "Side Cam"}));
  EXPECT_EQ((*listed)[3], (DeviceChoice{"usb-0000:00:14.0-1", "Named Cam"}));
  EXPECT_EQ(find_cameras_by_id(options.cameras, "Desk Cam|Video4Linux Device @ /dev/video0").size(), 2u);
  // This id lacks only the final 2 of a real one, so a match by prefix would be caught here.
  EXPECT_EQ(find_cameras_by_id(options.cameras, "Side Cam|Video4Linux Device @ /dev/video").size(), 0u);
  const auto named = find_cameras_by_id(options.cameras, "usb-0000:00:14.0-1");
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0]->index, 3u);

  struct Case {
    DeviceChoice choice;
    std::string error;  // empty: opens
  };
  // Two cameras for one id are refused just like none, and the message names the stored choice. In
  // the last row the stored name differs from the camera's, yet it opens because the id decides.
  const Case cases[] = {
      {{"Desk Cam|Video4Linux Device @ /dev/video0", "Desk Cam"},
       "Camera 'Desk Cam' is unavailable or ambiguous. Reconnect it and refresh the device list."},
      {{"Old Cam|Video4Linux Device @ /dev/video5", "Old Cam"},
       "Camera 'Old Cam' is unavailable or ambiguous. Reconnect it and refresh the device list."},
      {{"Side Cam|Video4Linux Device @ /dev/video2", "A name the settings kept"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice.id);
    auto stream = open_camera_stream(c.choice);
    if (c.error.empty()) {
      EXPECT_TRUE(stream);
    } else {
      ASSERT_FALSE(stream);
      EXPECT_EQ(stream.error().full_text(), c.error);
    }
  }
  // Without a choice the first of two cameras with one id opens.
  EXPECT_TRUE(open_camera_stream(std::nullopt));

  options.cameras.clear();
  install_camera_layer(generated_camera_layer(options));
  auto none = open_camera_stream(std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().full_text(), "No camera found. Connect a camera and allow Tovren to use it in OS privacy settings.");
}

// A layer whose every step can fail, for the texts that wrap its errors.
class FailingLayer final : public CameraLayer {
 public:
  // Opening a stream lists, opens and then starts; the steps before the chosen one succeed, so the
  // error that arrives comes from that step alone.
  enum class Step { List, Open, Start } failing;
  explicit FailingLayer(Step s) : failing(s) {}
  Result<std::vector<CameraInfo>> list() override {
    if (failing == Step::List) return fail("permission denied");
    return std::vector<CameraInfo>{{"Cam", "Video4Linux Device @ /dev/video0", "", 0}};
  }
  Result<std::unique_ptr<RunningCamera>> open(const CameraInfo&, std::span<const CameraSourceFormat>,
                                              CameraBufferCallback) override {
    if (failing == Step::Open) return fail("device busy");
    struct Refusing final : RunningCamera {
      Status start() override { return fail("VIDIOC_STREAMON: No space left on device"); }
    };
    return std::make_unique<Refusing>();
  }
};

TEST_F(CameraTest, TheCameraLayersErrorsComeWithTheirOwnText) {
  // full_text joins the wrapping message and the layer's own with a colon and a space, which is
  // why the open text has a full stop directly before the colon.
  const std::pair<FailingLayer::Step, std::string> cases[] = {
      {FailingLayer::Step::List, "Could not list cameras; check OS camera permissions: permission denied"},
      {FailingLayer::Step::Open,
       "Could not open the selected camera. Check camera permissions and close other camera apps.: device busy"},
      {FailingLayer::Step::Start, "could not start the camera stream: VIDIOC_STREAMON: No space left on device"},
  };
  for (const auto& [step, text] : cases) {
    install_camera_layer(std::make_shared<FailingLayer>(step));
    auto stream = open_camera_stream(std::nullopt);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().full_text(), text);
  }
  install_camera_layer(std::make_shared<FailingLayer>(FailingLayer::Step::List));
  // text is the outer message alone, without the cause that full_text appends.
  EXPECT_EQ(list_cameras().error().text, "Could not list cameras; check OS camera permissions");
}

TEST(CameraMode, TheHighestFrameRateWinsThenTheLargestSizeThenTheEarlierFormat) {
  using F = CameraSourceFormat;
  // chosen is an index into offered, or nullopt when no mode can be used.
  struct Case {
    const char* name;
    std::vector<CameraMode> offered;
    std::optional<std::size_t> chosen;
  };
  // In the tie, index 1 wins though it is listed second: the order that counts is that of
  // kCameraFormats, not of the offer. Grey at 120 frames a second loses to RawBgr at 15 because a
  // format that is not allowed does not compete at all.
  const Case cases[] = {
      {"YUYV at 60 beats MJPEG at 30 in two sizes",
       {{F::Mjpeg, 1280, 720, 30}, {F::Mjpeg, 1920, 1080, 30}, {F::Yuyv, 640, 480, 60}}, 2},
      {"the largest size at the top rate", {{F::Mjpeg, 640, 480, 30}, {F::Mjpeg, 1920, 1080, 30}, {F::Yuyv, 1280, 720, 30}}, 1},
      {"a tie goes to the earlier allowed format", {{F::RawRgb, 640, 480, 30}, {F::Nv12, 640, 480, 30}}, 1},
      {"grey-only modes are not allowed", {{F::Gray, 1920, 1080, 120}, {F::RawBgr, 320, 240, 15}}, 1},
      {"nothing allowed", {{F::Gray, 640, 480, 30}}, std::nullopt},
      {"nothing offered", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_camera_mode(c.offered, kCameraFormats), c.chosen) << c.name;
}

// The real layer: every listed device is a V4L2 capture node; where the machine has one, it opens
// and delivers a frame.
TEST_F(CameraTest, TheV4l2LayerListsAndOpensTheMachinesCameras) {
  auto cameras = v4l2_camera_layer()->list();
  ASSERT_TRUE(cameras) << cameras.error().full_text();
  for (const auto& c : *cameras) EXPECT_EQ(c.description.rfind("Video4Linux Device @ /dev/video", 0), 0u);
  // Both kinds of machine check something: without a camera the refusal is tested before the skip,
  // which gtest does not count as a failure.
  if (cameras->empty()) {
    auto none = open_camera_stream(std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, kNoCameraText);
    GTEST_SKIP() << "no V4L2 camera on this machine";
  }
  auto stream = open_camera_stream(std::nullopt);
  ASSERT_TRUE(stream) << stream.error().full_text();
  const auto next = next_camera_frame((*stream)->frames, steady::now() + 20s);
  ASSERT_EQ(next.kind, NextCameraFrame::Kind::Frame);
  // The width is widened first so the whole product is computed in size_t; a 1920 × 1080 frame
  // needs at least 8294400 bytes.
  EXPECT_GE(next.frame.pixels->size(), std::size_t(next.frame.width) * next.frame.height * 4);
}

}  // namespace
