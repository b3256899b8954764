// Screen capture through the desktop portal in a Wayland session: the test's own session bus with
// the test screen-cast portal on it (tests/portal) and a PipeWire daemon of its own carrying the
// portal's stream of a known picture.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "video/screen_capture.h"

namespace tovren::video {
namespace {

using namespace std::chrono_literals;

// Runs the portal capture path end to end against real helper processes. The fixture starts a bus
// and a PipeWire daemon and points this process's environment at them, then each test starts the
// portal with the behaviour it needs and captures in this process. The order matters: child
// processes inherit the environment as it stands when they start, so the portal comes last.
// Results are judged both by the frames that arrive and by the log the portal prints on its
// standard output.
struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Rows are taken as packed, four bytes a pixel, with the fourth byte left out: in a 640-wide frame
// pixel (10, 10) starts at byte (10 × 640 + 10) × 4 = 25640. The caller keeps x and y inside the
// frame.
Rgb pixel(const RgbaFrame& frame, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = frame.pixels->data() + (std::size_t(y) * frame.width + x) * 4;
  return {p[0], p[1], p[2]};
}

class ScreenPortalCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // QCoreApplication keeps referring to argc and argv after its constructor, so they are static
    // and outlive SetUp.
    static int argc = 1;
    static char name[] = "tovren_video_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc, argv);
    // The skip leaves SetUp before any process is started; TearDown still runs and passes over the
    // idle processes.
    if (QStandardPaths::findExecutable(QStringLiteral("pipewire")).isEmpty()) GTEST_SKIP() << "no pipewire daemon installed";
    ASSERT_TRUE(scratch_.isValid());
    // A session bus of the test's own: the portal name is not shared with other tests running at once.
    bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus_.waitForStarted(10000));
    QByteArray address;
    while (!address.contains('\n') && bus_.waitForReadyRead(10000)) address += bus_.readAllStandardOutput();
    ASSERT_TRUE(address.contains('\n')) << "dbus-daemon gave no address";
    // Replaces an address inherited from the desktop session; trimmed() takes off the newline.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed().constData(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", scratch_.path().toUtf8().constData(), 1);
    pipewire_.start(QStringLiteral("pipewire"),
                    {QStringLiteral("-c"), QStringLiteral(TOVREN_TEST_SOURCE_DIR "/tests/portal/pipewire-test.conf")});
    ASSERT_TRUE(pipewire_.waitForStarted(10000));
    const auto socket = std::filesystem::path(scratch_.path().toStdString()) / "pipewire-0";
    // A started process is not yet a listening one, so the socket file is awaited for up to 200 ×
    // 50 ms = 10 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(socket)) << pipewire_.readAllStandardError().toStdString();
    // A Wayland session as the portal path sees one.
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("WAYLAND_DISPLAY", "wayland-test", 1);
  }

  // A failed assertion returns only from this function, so tests call it inside
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void start_portal(QStringList arguments = {}) {
    portal_.start(QStringLiteral(TOVREN_TEST_BUILD_DIR "/tests/portal/tovren_test_screen_portal"), arguments);
    ASSERT_TRUE(portal_.waitForStarted(10000));
    // Also ends on "error", so a portal that cannot start is reported at once with its log.
    while (!portal_log_.contains("ready") && !portal_log_.contains("error") && portal_.waitForReadyRead(10000))
      portal_log_ += portal_.readAllStandardOutput();
    ASSERT_TRUE(portal_log_.contains("ready")) << portal_log_.toStdString() << portal_.readAllStandardError().toStdString();
  }

  // The portal's calls so far.
  std::string portal_calls() {
    // No event loop runs here, so this wait is what lets QProcess take in new output.
    portal_.waitForReadyRead(200);
    portal_log_ += portal_.readAllStandardOutput();
    return portal_log_.toStdString();
  }

  // Waits until the portal has written `line`.
  bool portal_said(const char* line) {
    // A round waits at most 200 + 100 ms, so a missing line is given up after about 30 seconds.
    // The log is kept from the start, so a line written earlier counts too.
    for (int i = 0; i < 100; ++i) {
      if (portal_calls().find(line) != std::string::npos) return true;
      portal_.waitForReadyRead(100);
    }
    return false;
  }

  void TearDown() override {
    // The portal ends before the daemon and the bus it works with.
    for (QProcess* p : {&portal_, &pipewire_, &bus_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      // The wait after kill() lets the process finish before its QProcess is destroyed.
      if (!p->waitForFinished(5000)) p->kill(), p->waitForFinished(5000);
    }
  }

  // Declared first so that it is destroyed last, after the QProcess members.
  std::unique_ptr<QCoreApplication> app_;
  QTemporaryDir scratch_;
  QProcess bus_, pipewire_, portal_;
  QByteArray portal_log_;
};

TEST_F(ScreenPortalCapture, AShareDeliversThePortalStreamWithItsPointer) {
  ASSERT_NO_FATAL_FAILURE(start_portal());
  auto capture = start_screen_capture(ShareFrameRate::Fps30, ShareResolution::Native);
  ASSERT_TRUE(capture) << capture.error().full_text();
  ScreenShareFrames frames = subscribe_screen_share_frames(**capture);
  auto frame = next_screen_share_frame(frames, std::chrono::steady_clock::now() + 60s);
  ASSERT_TRUE(frame) << portal_calls() << portal_.readAllStandardError().toStdString();
  EXPECT_EQ(frame->width, 640u);
  EXPECT_EQ(frame->height, 360u);
  // 921600 bytes, so the rows carry no padding, as pixel() expects.
  EXPECT_EQ(frame->pixels->size(), 640u * 360 * 4);
  EXPECT_EQ(pixel(*frame, 10, 10), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(*frame, 630, 350), (Rgb{0, 255, 0}));
  // The pointer, sent as metadata, is drawn in: white over the green half's left edge.
  EXPECT_EQ(pixel(*frame, 323, 183), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel(*frame, 330, 190), (Rgb{0, 255, 0}));
  const std::string calls = portal_calls();
  EXPECT_NE(calls.find("CreateSession"), std::string::npos);
  EXPECT_NE(calls.find("SelectSources types=3 multiple=0 cursor_mode=4"), std::string::npos) << calls;
  EXPECT_NE(calls.find("OpenPipeWireRemote /org/freedesktop/portal/desktop/session/"), std::string::npos) << calls;
  ASSERT_TRUE(screen_share_frame_source(**capture));
  // Stopping closes the portal session.
  stop_screen_capture(**capture);
  EXPECT_FALSE(next_screen_share_frame(frames));
  capture->reset();
  EXPECT_TRUE(portal_said("Close /org/freedesktop/portal/desktop/session/")) << portal_calls();
}

TEST_F(ScreenPortalCapture, AStreamThatGoesAwayStopsTheShareWithItsText) {
  ASSERT_NO_FATAL_FAILURE(start_portal());
  auto capture = start_screen_capture(ShareFrameRate::Fps30, ShareResolution::Native);
  ASSERT_TRUE(capture) << capture.error().full_text();
  ScreenShareFrames frames = subscribe_screen_share_frames(**capture);
  // One delivered frame shows the stream was live, so the stop below comes from losing it and not
  // from a failed start.
  ASSERT_TRUE(next_screen_share_frame(frames, std::chrono::steady_clock::now() + 60s));
  // The PipeWire daemon ends, as when the shared window's stream is withdrawn.
  pipewire_.kill();
  pipewire_.waitForFinished(5000);
  const auto until = std::chrono::steady_clock::now() + 60s;
  // Frames taken before the daemon ended may still be waiting; they are read off until none comes.
  while (next_screen_share_frame(frames, until)) {
  }
  // The loop can also end at its deadline, so the stopped state is checked separately.
  EXPECT_TRUE(screen_share_stopped(frames));
  EXPECT_EQ(capture_stall_message(*(*capture)->health, kScreenShareLabel),
            "Screen capture stopped. Check permission or choose another window, then share again.");
}

TEST_F(ScreenPortalCapture, ACancelledDialogStopsTheShareWithItsText) {
  ASSERT_NO_FATAL_FAILURE(start_portal({QStringLiteral("--start-response"), QStringLiteral("1")}));
  auto capture = start_screen_capture(ShareFrameRate::Fps15, ShareResolution::Native);
  ASSERT_TRUE(capture) << capture.error().full_text();  // the start does not wait for the dialog
  ScreenShareFrames frames = subscribe_screen_share_frames(**capture);
  EXPECT_FALSE(next_screen_share_frame(frames, std::chrono::steady_clock::now() + 60s));
  EXPECT_TRUE(screen_share_stopped(frames));
  EXPECT_EQ(capture_stall_message(*(*capture)->health, kScreenShareLabel),
            "Screen capture stopped. Check permission or choose another window, then share again.");
  // The dialog step was reached, so the share did not stop at an earlier call.
  EXPECT_NE(portal_calls().find("Start 1"), std::string::npos);
}

}  // namespace
}  // namespace tovren::video
