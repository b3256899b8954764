// The screen capture's own logic with made-up pictures: conversion, the size limit, the frame
// broadcast and stopped signal, the capture health, the frame callback's diagnostics and the start.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "video/capture_health.h"
#include "video/screen_capture.h"
#include "video/screen_frames.h"

namespace tovren::video {
namespace {

using namespace std::chrono_literals;

// An opaque picture in packed RGBA. The broadcast test uses the width as a serial number, so the
// colour does not matter there.
RgbaFrame solid_frame(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < pixels->size(); i += 4) {
    (*pixels)[i] = r;
    (*pixels)[i + 1] = g;
    (*pixels)[i + 2] = b;
    (*pixels)[i + 3] = 255;
  }
  return RgbaFrame{std::move(pixels), width, height};
}

TEST(ScreenFrameConversion, RowsArePackedAndChannelsSwapped) {
  // 2 × 2 BGRX with 4 bytes of padding per row.
  std::vector<std::uint8_t> bgrx = {10, 20, 30, 0, 40, 50, 60, 7, 0xEE, 0xEE, 0xEE, 0xEE,  //
                                    70, 80, 90, 1, 100, 110, 120, 2, 0xEE, 0xEE, 0xEE, 0xEE};
  // The view lists data, byte count, width, height and stride: 2 × 4 bytes of pixels plus 4 of
  // padding make 12. The first pixel 10, 20, 30, 0 must come out as 30, 20, 10, 255, with the
  // undefined fourth byte replaced by full opacity. If the stride were ignored, 0xEE bytes would
  // appear in the second row.
  auto frame = capture_frame_to_rgba({bgrx.data(), bgrx.size(), 2, 2, 12});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 2u);
  EXPECT_EQ(frame->height, 2u);
  EXPECT_EQ(*frame->pixels, (std::vector<std::uint8_t>{30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255, 120, 110, 100, 255}));
}

// Each case breaks one rule. Four pixels need 16 bytes per row, so a stride of 12 is too short,
// and three rows of 16 need 48 bytes, so 47 are one too few. The last check shows that exactly 48
// are enough.
TEST(ScreenFrameConversion, InconsistentGeometryYieldsNothing) {
  std::vector<std::uint8_t> bytes(64, 0);
  struct Case {
    const char* what;
    DesktopFrameView view;
  } cases[] = {
      {"stride below width × 4", {bytes.data(), bytes.size(), 4, 2, 12}},
      {"fewer bytes than height × stride", {bytes.data(), 47, 4, 3, 16}},
      {"no width", {bytes.data(), bytes.size(), 0, 2, 16}},
      {"no height", {bytes.data(), bytes.size(), 4, 0, 16}},
      {"no pixels", {nullptr, 0, 4, 2, 16}},
  };
  for (const auto& c : cases) EXPECT_FALSE(capture_frame_to_rgba(c.view)) << c.what;
  EXPECT_TRUE(capture_frame_to_rgba({bytes.data(), 48, 4, 3, 16}));
}

TEST(ScreenResolutionLimit, SizesFitTheBoundWithoutEnlarging) {
  // Both sides are scaled by the same factor, set by the side that exceeds its bound the most.
  // 1000 × 3000 for Hd is bound by its height: 720 / 3000 = 0.24, which gives 240 × 720. 4000 × 1
  // shrinks by 0.32, and the height, which would round to 0, is held at 1. A picture that already
  // fits keeps its size.
  struct Case {
    ShareResolution limit;
    std::uint32_t width, height, want_width, want_height;
  } cases[] = {
      {ShareResolution::FullHd, 2560, 1440, 1920, 1080}, {ShareResolution::Hd, 2560, 1440, 1280, 720},
      {ShareResolution::Native, 2560, 1440, 2560, 1440}, {ShareResolution::Hd, 1000, 3000, 240, 720},
      {ShareResolution::FullHd, 1280, 720, 1280, 720},   {ShareResolution::Hd, 4000, 1, 1280, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(limited_frame_size(c.limit, c.width, c.height), (FrameSize{c.want_width, c.want_height}))
        << c.width << "x" << c.height;
}

// A captured picture of one colour (B, G, R and an undefined fourth byte, here 0).
std::vector<std::uint8_t> solid_bgrx(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4, 0);
  // The vector starts out zeroed, so the fourth byte stays 0. A conversion that copied it as alpha
  // would give a transparent picture.
  for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = b, bytes[i + 1] = g, bytes[i + 2] = r;
  return bytes;
}

TEST(ScreenResolutionLimit, ShrinkingAveragesWhileConverting) {
  // One-pixel stripes of black and white shrunk to half width become mid grey.
  std::vector<std::uint8_t> stripes(2560 * 1440 * 4, 255);
  for (std::size_t y = 0; y < 1440; ++y)
    for (std::size_t x = 0; x < 2560; x += 2)
      for (int c = 0; c < 3; ++c) stripes[(y * 2560 + x) * 4 + c] = 0;
  // Each output pixel covers two columns and two rows, half of them 0 and half 255, so the mean is
  // 127.5. Picking single source pixels instead would give pure black or white.
  const auto small = capture_frame_to_rgba({stripes.data(), stripes.size(), 2560, 1440, 2560 * 4}, ShareResolution::Hd);
  ASSERT_TRUE(small);
  ASSERT_EQ(small->width, 1280u);
  ASSERT_EQ(small->height, 720u);
  ASSERT_EQ(small->pixels->size(), 1280u * 720 * 4);
  // The byte offset of the pixel in row 360, column 640, the centre, away from any special
  // treatment at the edges.
  const std::size_t mid = (360 * 1280 + 640) * 4;
  // The tolerance of 1 accepts 127.5 rounded either way.
  EXPECT_NEAR((*small->pixels)[mid], 128, 1);
  EXPECT_EQ((*small->pixels)[mid + 3], 255);
  // A solid colour keeps its colour, channels swapped and opaque, whether shrunk (by two thirds,
  // a half, to odd sizes) or kept at its size; a shrink by more than four may be one level off.
  struct Case {
    ShareResolution limit;
    std::uint32_t width, height;
    // The allowed difference per colour byte. Only 1000 × 3000 gets one level, as 3000 / 720 is a
    // shrink by about 4.17.
    int tolerance;
  } cases[] = {
      {ShareResolution::FullHd, 2560, 1440, 0}, {ShareResolution::Hd, 1920, 1080, 0},  {ShareResolution::Hd, 2560, 1440, 0},
      {ShareResolution::FullHd, 2561, 1443, 0}, {ShareResolution::FullHd, 1279, 719, 0}, {ShareResolution::Native, 2560, 1440, 0},
      {ShareResolution::Hd, 1000, 3000, 1},
  };
  for (const auto& c : cases) {
    auto bytes = solid_bgrx(c.width, c.height, 200, 10, 30);
    bytes[3] = 255;  // one undefined fourth byte not 0: it shows nowhere
    const auto frame = capture_frame_to_rgba({bytes.data(), bytes.size(), int(c.width), int(c.height), int(c.width * 4)}, c.limit);
    ASSERT_TRUE(frame) << c.width << "x" << c.height;
    // The expected size comes from limited_frame_size, so this also checks that the conversion and
    // the size calculation agree for odd sizes such as 2561 × 1443.
    const FrameSize want = limited_frame_size(c.limit, c.width, c.height);
    ASSERT_EQ((FrameSize{frame->width, frame->height}), want) << c.width << "x" << c.height;
    ASSERT_EQ(frame->pixels->size(), std::size_t(want.width) * want.height * 4);
    const std::uint8_t colour[4] = {200, 10, 30, 255};
    // Wrong bytes are counted and reported once per case; an expectation per byte would print
    // millions of lines for a wrong picture. Alpha, the fourth byte, gets no tolerance.
    std::size_t off = 0;
    for (std::size_t i = 0; i < frame->pixels->size(); ++i)
      if (std::abs(int((*frame->pixels)[i]) - int(colour[i % 4])) > (i % 4 == 3 ? 0 : c.tolerance)) ++off;
    EXPECT_EQ(off, 0u) << c.width << "x" << c.height << ": bytes off the solid opaque (200, 10, 30)";
  }
}

// A block returns to circulation when the last frame sharing it lets go. The test follows one
// block by its address while frames are held, released and resized.
TEST(ScreenFrameConversion, APooledBlockIsTakenAgainOnlyOnceNoFrameHoldsIt) {
  auto pool = std::make_shared<FrameBufferPool>();
  const auto red = solid_bgrx(4, 2, 200, 0, 0), green = solid_bgrx(4, 2, 0, 200, 0), wide = solid_bgrx(8, 2, 0, 0, 200);
  // Passes the pool as a plain pointer, so it may be called only while the pool exists, that is,
  // before the reset at the end of the test.
  const auto convert = [&](const std::vector<std::uint8_t>& bytes, int width) {
    return capture_frame_to_rgba({bytes.data(), bytes.size(), width, 2, width * 4}, ShareResolution::Native, pool.get());
  };
  const auto opaque = [](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::size_t pixels) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < pixels; ++i) bytes.insert(bytes.end(), {r, g, b, 255});
    return bytes;
  };
  auto first = convert(red, 4);
  ASSERT_TRUE(first);
  // Kept only to compare addresses; it is not a reference that would hold the block.
  const auto* first_block = first->pixels.get();
  // The first frame still owns its block, so this conversion has to use another one; writing into
  // the same block would turn the held red picture green.
  auto second = convert(green, 4);
  ASSERT_TRUE(second);
  EXPECT_NE(second->pixels.get(), first_block);
  EXPECT_EQ(*first->pixels, opaque(200, 0, 0, 8));  // a held frame keeps its picture
  // Drops the last reference to the first block. The next conversion of the same size gets that
  // address again, and the green picture must fully replace the old red bytes.
  first.reset();
  auto third = convert(green, 4);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->pixels.get(), first_block);
  EXPECT_EQ(*third->pixels, opaque(0, 200, 0, 8));
  // A resized screen: blocks of the old size are not handed out for the new one.
  second.reset();
  // Both 4 × 2 blocks are now free, 32 bytes each, while the 8 × 2 picture needs 64. Comparing the
  // whole vector checks its length as well as its colours.
  third.reset();
  auto resized = convert(wide, 8);
  ASSERT_TRUE(resized);
  EXPECT_EQ(*resized->pixels, opaque(0, 0, 200, 16));
  // A frame that outlives its pool frees its block itself.
  pool.reset();
  // The pool is already gone when this frame releases its block, so the release must not go back
  // to the pool. A mistake here would show as a crash or a memory checker's report, not as a
  // failed expectation.
  resized.reset();
}

TEST(ScreenShareChannel, LaggingSubscriberGetsTheOldestHeldFrame) {
  FrameSender sender;
  StoppedSender stopped = sender.stopped_sender();
  FrameReceiver receiver = sender.subscribe();
  // Five frames go out before the first receive, but the channel holds four, so frame 1 is
  // dropped. The receiver is told once that it lagged and then gets frames 2 to 5 in order.
  for (std::uint32_t i = 1; i <= 5; ++i) EXPECT_TRUE(sender.send(solid_frame(i, 1, 0, 0, 0)));
  // Only a bound for a failing run: the frames are already waiting, so these receives need no
  // time.
  const auto soon = std::chrono::steady_clock::now() + 1s;
  EXPECT_EQ(receiver.receive_until(receiver.stopped_version(), soon).kind, FrameReceive::Kind::Lagged);
  for (std::uint32_t want = 2; want <= 5; ++want) {
    auto got = receiver.receive_until(receiver.stopped_version(), soon);
    ASSERT_EQ(got.kind, FrameReceive::Kind::Frame);
    EXPECT_EQ(got.frame.width, want);
  }
  // The queue is empty and the share has not been stopped, so the receive has to wait until its
  // deadline and report a timeout, neither a frame nor a lag.
  EXPECT_EQ(receiver.receive_until(receiver.stopped_version(), std::chrono::steady_clock::now() + 20ms).kind,
            FrameReceive::Kind::TimedOut);
}

// A source that hands out numbered 4 × 2 pictures, or the results a test scripts.
struct ScriptedSource : ScreenSource {
  // Shared with the test, which reads the count while the source runs on the capture thread and
  // even after the source is gone.
  std::shared_ptr<std::atomic<int>> captures;
  std::vector<CaptureResult::Kind> script;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4 * 2 * 4, 90);
  CaptureResult capture() override {
    // fetch_add returns the count before the call, so the first capture is number 0 and matches
    // script[0]. Once the script is used up, or where it says Frame, a picture follows.
    const int n = captures->fetch_add(1);
    if (std::size_t(n) < script.size() && script[std::size_t(n)] != CaptureResult::Kind::Frame) return {script[std::size_t(n)], {}};
    // The capture number goes into the first pixel's blue byte, where a test can tell pictures
    // apart. The returned view points into bytes, and the next capture writes there again, so a
    // receiver has to convert or copy the picture before that.
    bytes[0] = std::uint8_t(n);
    return {CaptureResult::Kind::Frame, {bytes.data(), bytes.size(), 4, 2, 16}};
  }
};

ScreenSourceFactory scripted(std::shared_ptr<std::atomic<int>> captures, std::vector<CaptureResult::Kind> script = {}) {
  // The lambda captures by value, so it can be run on another thread after this function and the
  // caller's arguments are gone. The counter remains one shared object.
  return [captures, script](const CaptureStopFlag&) -> Result<std::unique_ptr<ScreenSource>> {
    auto source = std::make_unique<ScriptedSource>();
    source->captures = captures;
    source->script = script;
    return std::unique_ptr<ScreenSource>(std::move(source));
  };
}

// Follows one share from its first frame to the end of its thread: two copies of a subscription,
// the preview, a waiter on another thread and finally the stop.
TEST(ScreenCaptureStart, FramesReachSubscriptionsAndThePreviewUntilStopped) {
  auto captures = std::make_shared<std::atomic<int>>(0);
  auto capture = start_screen_capture(ShareFrameRate::Fps30, ShareResolution::Native, scripted(captures));
  ASSERT_TRUE(capture) << capture.error().full_text();
  ScreenShareFrames frames = subscribe_screen_share_frames(**capture);
  ScreenShareFrames copy = frames;
  // Ten seconds is only the upper limit for a slow machine; at 30 frames per second the first
  // picture is due much sooner.
  auto first = next_screen_share_frame(frames, std::chrono::steady_clock::now() + 10s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 4u);
  // Bytes 4 to 7 are the second pixel. The first one carries the capture number in its blue byte,
  // so only the second has the constant 90 there.
  EXPECT_EQ((*first->pixels)[6], 90);  // the source's B became the third byte
  EXPECT_EQ((*first->pixels)[7], 255);
  auto second = next_screen_share_frame(copy, std::chrono::steady_clock::now() + 10s);
  ASSERT_TRUE(second);
  EXPECT_GT((*second->pixels)[2], (*first->pixels)[2]);  // a later picture: copies take turns
  auto preview = screen_share_frame_source(**capture);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->height, 2u);

  // A copy waiting on another thread wakes with nothing when the share stops.
  std::optional<RgbaFrame> late = RgbaFrame{};
  // late starts out holding a value, so finding it empty after the join proves that the call
  // returned nothing. Without a deadline the call blocks until a frame or the stop arrives. From
  // here on only this thread uses copy, and late is read again only after the join.
  std::thread waiter([&] {
    // Drain whatever is held, then wait for the stop.
    while ((late = next_screen_share_frame(copy))) {
    }
  });
  stop_screen_capture(**capture);
  waiter.join();
  EXPECT_FALSE(late);
  EXPECT_TRUE(screen_share_stopped(frames));
  EXPECT_FALSE(next_screen_share_frame(frames));  // at once, though frames may still be held
  const int after_stop = captures->load();
  capture->reset();  // joins the thread
  // A capture may already be under way when the stop flag is set, so one more is allowed. The
  // count is final here because the reset has joined the thread.
  EXPECT_LE(captures->load(), after_stop + 1);
}

TEST(ScreenCaptureStart, PermanentErrorStopsTheShareWithItsText) {
  auto captures = std::make_shared<std::atomic<int>>(0);
  auto capture = start_screen_capture(ShareFrameRate::Fps30, ShareResolution::Native,
                                      scripted(captures, {CaptureResult::Kind::Frame, CaptureResult::Kind::PermanentError}));
  ASSERT_TRUE(capture);
  ScreenShareFrames frames = subscribe_screen_share_frames(**capture);
  // Takes whatever frames remain and ends when the permanent error stops the share. The number of
  // frames is not checked, since the first one may have been sent before the subscription existed.
  while (next_screen_share_frame(frames)) {
  }
  // A permanent error sets the same stop flag that stopping by hand does, and in addition leaves a
  // text in the health record.
  EXPECT_TRUE((*capture)->stop_flag->load());
  EXPECT_EQ(capture_stall_message(*(*capture)->health, kScreenShareLabel),
            "Screen capture stopped. Check permission or choose another window, then share again.");
  // One frame was captured, yet the preview shows nothing once the share has stopped.
  EXPECT_FALSE(screen_share_frame_source(**capture));
}

// A source that fails temporarily until the test lets pictures through.
struct GatedSource : ScreenSource {
  std::shared_ptr<std::atomic<bool>> open;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4 * 2 * 4, 90);
  CaptureResult capture() override {
    // A temporary error does not end the capture, so the source is asked again and can start to
    // deliver as soon as the test opens the gate.
    if (!open->load()) return {CaptureResult::Kind::TemporaryError, {}};
    return {CaptureResult::Kind::Frame, {bytes.data(), bytes.size(), 4, 2, 16}};
  }
};

TEST(ScreenCaptureStart, AStalledShareHidesThePreviewUntilAFrameArrives) {
  auto open = std::make_shared<std::atomic<bool>>(false);
  auto capture = start_screen_capture(ShareFrameRate::Fps30, ShareResolution::Native,
                                      [open](const CaptureStopFlag&) -> Result<std::unique_ptr<ScreenSource>> {
                                        auto source = std::make_unique<GatedSource>();
                                        source->open = open;
                                        return std::unique_ptr<ScreenSource>(std::move(source));
                                      });
  ASSERT_TRUE(capture);
  // Refers into the capture and so stays valid only while capture lives, here until the end of the
  // test.
  auto& health = *(*capture)->health;
  EXPECT_FALSE(capture_stall_message(health, kScreenShareLabel));  // within the first 60 seconds
  {
    // The capture thread uses the same record, so the time is changed under its mutex. Moving it
    // back by 61 s passes the 60 s limit for a share without a first frame, and the test need not
    // wait that long.
    std::lock_guard lock(health.mutex);
    health.last_frame_at -= 61s;  // as if the share had started a minute ago
  }
  EXPECT_EQ(capture_stall_message(health, kScreenShareLabel),
            "Screen share is not delivering frames. Check the device, capture permission or selected window, then turn it on again.");
  EXPECT_FALSE(screen_share_frame_source(**capture));
  // Subscribing before the gate opens makes sure that the first picture cannot be missed.
  ScreenShareFrames frames = subscribe_screen_share_frames(**capture);
  open->store(true);
  // The checks below follow the receive without a pause. They rely on the capture recording the
  // frame in the health record and the preview before it is broadcast.
  ASSERT_TRUE(next_screen_share_frame(frames, std::chrono::steady_clock::now() + 10s));
  EXPECT_FALSE(capture_stall_message(health, kScreenShareLabel));
  EXPECT_TRUE(screen_share_frame_source(**capture));
}

TEST(ScreenCaptureStart, FailuresCarryTheirTexts) {
  // An error returned by the factory reaches the caller of start_screen_capture, behind a general
  // opening text.
  auto refused = start_screen_capture(ShareFrameRate::Fps15, ShareResolution::Native, [](const CaptureStopFlag&) {
    return Result<std::unique_ptr<ScreenSource>>(std::unexpected(Error("could not create the desktop capturer")));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), "could not start screen capture: could not create the desktop capturer");

  // The factory throws an int, which a handler for std::exception would not catch. The start still
  // has to return: it notices that the thread ended without reporting success or failure, and does
  // not wait forever.
  auto vanished = start_screen_capture(ShareFrameRate::Fps15, ShareResolution::Native,
                                       [](const CaptureStopFlag&) -> Result<std::unique_ptr<ScreenSource>> { throw 1; });
  ASSERT_FALSE(vanished);
  EXPECT_EQ(vanished.error().full_text(), "the screen capture thread exited before it started");
}

TEST(ScreenCaptureStart, NoSessionMeansNoDesktopCapturer) {
  // The environment stays changed for the rest of the process. The other tests here are
  // unaffected, because they bring their own sources or call the frame callback directly.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("XDG_SESSION_TYPE", "wayland", 1);  // without WAYLAND_DISPLAY this is no Wayland session
  // Without a factory argument the real desktop capturer is used, which looks for a session in the
  // environment.
  auto capture = start_screen_capture(ShareFrameRate::Fps15, ShareResolution::Native);
  ASSERT_FALSE(capture);
  EXPECT_EQ(capture.error().text, "could not start screen capture: could not create the desktop capturer");
  // The reason stays a separate cause, so the main text is the same whatever kept the capturer
  // from being created.
  EXPECT_EQ(capture.error().causes, std::vector<std::string>{"no Wayland or X11 session"});
}

TEST(ScreenFrameCallback, ReportsOncePerSecondAndHintsOnceWithoutFrames) {
  // The time is handed to the callback with each result, so the test covers more than 12 s of
  // reporting without sleeping.
  const auto t0 = std::chrono::steady_clock::now();
  auto health = new_capture_health();
  auto latest = std::make_shared<LatestFrameSlot>();
  FrameSender sender;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> lines;
  ScreenFrameCallback callback(t0, health, latest, sender, stop, sender.stopped_sender(), ShareResolution::Native,
                               [&](std::string_view line) { lines.emplace_back(line); });
  std::vector<std::uint8_t> bytes(16 * 4, 50);
  // Thirty good frames at 0, 30, up to 870 ms, all inside the first second, so no report is due
  // yet.
  for (int i = 0; i < 30; ++i) callback.on_screen_capture_frame({CaptureResult::Kind::Frame, {bytes.data(), bytes.size(), 4, 4, 16}}, t0 + i * 30ms);
  // Three bytes where 4 rows of 16 need 64: the capture itself succeeded, but the picture cannot
  // be converted and counts as undecodable.
  callback.on_screen_capture_frame({CaptureResult::Kind::Frame, {bytes.data(), 3, 4, 4, 16}}, t0 + 950ms);
  // An empty view is undecodable as well. It arrives exactly one second after the start, which is
  // enough for a report, and it is counted before the line is written, hence 2 undecodable.
  callback.on_screen_capture_frame({CaptureResult::Kind::Frame, {nullptr, 0, 0, 0, 0}}, t0 + 1000ms);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Tovren screen capture diagnostics: 30 ok, 2 undecodable, 0 temporary error(s) in the last second\n");
  // The two failed conversions did not clear the preview; it still holds the last good frame.
  ASSERT_TRUE(latest->frame);
  EXPECT_EQ(latest->frame->width, 4u);
  callback.on_screen_capture_frame({CaptureResult::Kind::TemporaryError, {}}, t0 + 1500ms);
  EXPECT_EQ(lines.size(), 1u);  // less than a second since the report
  callback.on_screen_capture_frame({CaptureResult::Kind::TemporaryError, {}}, t0 + 2000ms);
  // The counts start again from zero after each report: the 30 good frames are gone, and the
  // errors at 1500 and 2000 ms make the 2.
  EXPECT_EQ(lines.back(), "Tovren screen capture diagnostics: 0 ok, 0 undecodable, 2 temporary error(s) in the last second\n");

  // Without any frame: the hint once, 10 s after the start.
  lines.clear();
  ScreenFrameCallback silent(t0, new_capture_health(), latest, sender, stop, sender.stopped_sender(), ShareResolution::Native,
                             [&](std::string_view line) { lines.emplace_back(line); });
  // Half a second after the start nothing is due. At 10 s both a report and the hint are written,
  // at 12 s only a report, and at 12.5 s nothing, as the last report is half a second old. That
  // makes three lines, with the hint second.
  silent.on_screen_capture_frame({CaptureResult::Kind::TemporaryError, {}}, t0 + 500ms);
  silent.on_screen_capture_frame({CaptureResult::Kind::TemporaryError, {}}, t0 + 10s);
  silent.on_screen_capture_frame({CaptureResult::Kind::TemporaryError, {}}, t0 + 12s);
  silent.on_screen_capture_frame({CaptureResult::Kind::TemporaryError, {}}, t0 + 12500ms);
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 can match only at the start, so this checks the beginning of the line
  // and leaves the rest of the hint open.
  EXPECT_EQ(lines[1].rfind("Tovren screen capture: no frame in the first 10s.", 0), 0u);
  EXPECT_EQ(lines[2].rfind("Tovren screen capture diagnostics: 0 ok", 0), 0u);
}

TEST(ScreenFrameCallback, FramesStillHeldKeepTheirPicturesWhileTheCaptureGoesOn) {
  const auto t0 = std::chrono::steady_clock::now();
  auto latest = std::make_shared<LatestFrameSlot>();
  FrameSender sender;
  // Subscribed before the first capture, so that frame 1 is waiting for it.
  FrameReceiver receiver = sender.subscribe();
  ScreenFrameCallback callback(t0, new_capture_health(), latest, sender, std::make_shared<std::atomic<bool>>(false),
                               sender.stopped_sender(), ShareResolution::Native, [](std::string_view) {});
  std::vector<std::uint8_t> bytes(4 * 2 * 4, 90);
  const auto capture_numbered = [&](int n) {
    // The same buffer is overwritten for each capture, so a frame that merely pointed at it would
    // change along with it.
    bytes[0] = std::uint8_t(n);  // the first pixel's blue, the frame's third byte
    callback.on_screen_capture_frame({CaptureResult::Kind::Frame, {bytes.data(), bytes.size(), 4, 2, 16}}, t0);
  };
  capture_numbered(1);
  // Takes frame 1 out of the channel and holds it to the end of the test; its block must not be
  // used again in that time.
  auto held = receiver.receive_until(t0 + 1s);
  ASSERT_EQ(held.kind, FrameReceive::Kind::Frame);
  // Far more frames than the broadcast and the preview hold: their blocks are taken again in turn.
  for (int n = 2; n <= 20; ++n) capture_numbered(n);
  EXPECT_EQ((*held.frame.pixels)[2], 1);
  // The receiver is far behind after 19 more frames. Skipping the backlog lets the next receive
  // return frame 21 and not a lag report or an older picture.
  receiver.skip_to_newest();
  // Four frames are held at once, besides the first one, while 16 more are captured. The pool has
  // to go on with other blocks, so pictures 21 to 24 must come through unchanged.
  std::vector<RgbaFrame> kept;
  for (int n = 21; n <= 24; ++n) {
    capture_numbered(n);
    auto got = receiver.receive_until(std::chrono::steady_clock::now() + 1s);
    ASSERT_EQ(got.kind, FrameReceive::Kind::Frame);
    kept.push_back(std::move(got.frame));
  }
  for (int n = 25; n <= 40; ++n) capture_numbered(n);
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*kept[std::size_t(i)].pixels)[2], 21 + i);
  {
    // The slot is read under its own mutex, the rule for a place that the callback writes to. It
    // keeps only the newest picture, number 40.
    std::lock_guard lock(latest->mutex);
    ASSERT_TRUE(latest->frame);
    EXPECT_EQ((*latest->frame->pixels)[2], 40);
  }
  // Still picture 1 after 39 further captures.
  EXPECT_EQ((*held.frame.pixels)[2], 1);
}

}  // namespace
}  // namespace tovren::video
