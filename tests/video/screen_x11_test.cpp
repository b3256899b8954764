// Screen capture of the suite's X server: a window of known colours mapped on it, read back
// through the X11 source and through a whole share, with the size limit and the pointer.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "video/screen_capture.h"
#include "video/x11_screen_source.h"

namespace tovren::video {
namespace {

using namespace std::chrono_literals;

// Maps a red and blue window on the X server, captures the screen and compares single pixels with
// the known layout. PatternWindow draws over its own connection, so the capture meets it as it
// would another program's window. Since drawing and capturing are not in step, the tests repaint
// and capture in a loop until the pattern is seen or time runs out. Two tests read the source
// directly, and the last goes through a whole share with scaling.
struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// An override-redirect window at (100, 100), 400 × 200: red on the left half, blue on the right.
class PatternWindow {
 public:
  static constexpr int kLeft = 100, kTop = 100, kWidth = 400, kHeight = 200;

  PatternWindow() {
    // A null name takes the display from DISPLAY.
    connection_ = xcb_connect(nullptr, nullptr);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    // Values must stand in the order of their mask bits: background, override-redirect, events.
    // Override-redirect keeps a window manager from moving or framing the window, so its screen
    // coordinates hold.
    const std::uint32_t values[] = {0x000000, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, kLeft, kTop, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
  }
  // The server destroys the window when its connection closes.
  ~PatternWindow() { xcb_disconnect(connection_); }

  // Draws the halves; called until the capture shows them (a fresh window may be drawn over once).
  void paint() {
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t red[] = {0xff0000};
    xcb_create_gc(connection_, gc, window_, XCB_GC_FOREGROUND, red);
    // Rectangles are relative to the window: red covers screen x 100 to 299 and blue 300 to 499,
    // both over y 100 to 299.
    const xcb_rectangle_t left{0, 0, kWidth / 2, kHeight};
    xcb_poly_fill_rectangle(connection_, window_, gc, 1, &left);
    const std::uint32_t blue[] = {0x0000ff};
    xcb_change_gc(connection_, gc, XCB_GC_FOREGROUND, blue);
    const xcb_rectangle_t right{kWidth / 2, 0, kWidth / 2, kHeight};
    xcb_poly_fill_rectangle(connection_, window_, gc, 1, &right);
    xcb_free_gc(connection_, gc);
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    // Raised on each paint so that no other window covers the pattern.
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_aux_sync();
  }

  void move_pointer(int x, int y) {
    // With the root window as destination the coordinates are absolute screen positions.
    xcb_warp_pointer(connection_, XCB_NONE, screen_->root, 0, 0, 0, 0, std::int16_t(x), std::int16_t(y));
    xcb_aux_sync();
  }

 private:
  // The server handles a connection's requests in order, so once this reply arrives the earlier
  // drawing or pointer move has been carried out. The reply itself is not needed.
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  xcb_window_t window_;
};

// On a 1920-wide screen pixel (300, 101) starts at byte (101 × 1920 + 300) × 4 = 776880.
Rgb pixel(const RgbaFrame& frame, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = frame.pixels->data() + (std::size_t(y) * frame.width + x) * 4;
  return {p[0], p[1], p[2]};
}

// Captures until the picture holds the pattern, for at most 20 seconds.
RgbaFrame capture_pattern(ScreenSource& source, PatternWindow& window) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  RgbaFrame frame;
  while (std::chrono::steady_clock::now() < until) {
    window.paint();
    auto result = source.capture();
    // Any other result, like a failed conversion, just leads to another try.
    if (result.kind == CaptureResult::Kind::Frame) {
      auto converted = capture_frame_to_rgba(result.frame);
      if (converted) {
        frame = *converted;
        // Both halves must show, so a window caught half drawn is not accepted.
        if (pixel(frame, 150, 150) == Rgb{255, 0, 0} && pixel(frame, 450, 250) == Rgb{0, 0, 255}) return frame;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  // After the time limit this is the last converted frame, or one with null pixels if there was
  // none, so callers check pixels first.
  return frame;
}

TEST(ScreenX11Capture, ReadsTheScreenWithItsColoursAndSize) {
  PatternWindow window;
  auto source = open_x11_screen_source();
  ASSERT_TRUE(source) << source.error().full_text();
  RgbaFrame frame = capture_pattern(**source, window);
  ASSERT_TRUE(frame.pixels);
  EXPECT_EQ(frame.width, 1920u);  // the suite's Xvfb screen
  EXPECT_EQ(frame.height, 1080u);
  EXPECT_EQ(frame.pixels->size(), 1920u * 1080 * 4);
  // These points lie on both sides of the colour change at x = 300, so a picture shifted sideways
  // by one pixel or with red and blue swapped fails.
  EXPECT_EQ(pixel(frame, 101, 101), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(frame, 299, 299), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(frame, 300, 101), (Rgb{0, 0, 255}));
  EXPECT_EQ(pixel(frame, 499, 299), (Rgb{0, 0, 255}));
  EXPECT_EQ(frame.pixels->at(3), 255);
}

// Whether the frame shows the pointer's own image, as the X server gives it, where the pointer is;
// false when the pointer moved between the two reads.
bool shows_pointer(const RgbaFrame& frame, xcb_connection_t* connection, std::string& trace) {
  auto* cursor = xcb_xfixes_get_cursor_image_reply(connection, xcb_xfixes_get_cursor_image(connection), nullptr);
  if (!cursor) return false;
  const std::uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(cursor);
  int opaque = 0, matching = 0;
  for (int y = 0; y < cursor->height; ++y)
    for (int x = 0; x < cursor->width; ++x) {
      const std::uint32_t p = argb[y * cursor->width + x];
      // The reported position is that of the hotspot: with the pointer at (200, 200) and a hotspot
      // of (4, 4), image pixel (0, 0) lies at (196, 196).
      const int sx = cursor->x - cursor->xhot + x, sy = cursor->y - cursor->yhot + y;
      // Only fully opaque pixels are compared, since others mix with what lies beneath; those off
      // the screen are left out.
      if ((p >> 24) != 255 || sx < 0 || sy < 0 || sx >= int(frame.width) || sy >= int(frame.height)) continue;
      ++opaque;
      // The casts keep the low byte of each shift: 0xff102030 gives 0x10, 0x20, 0x30.
      if (pixel(frame, std::uint32_t(sx), std::uint32_t(sy)) == Rgb{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)})
        ++matching;
    }
  trace = "pointer at " + std::to_string(cursor->x) + "," + std::to_string(cursor->y) + ": " + std::to_string(matching) + " of " +
          std::to_string(opaque) + " opaque pixels match";
  std::free(cursor);
  // Without the first condition an image with no opaque pixel would count as a match.
  return opaque > 0 && matching == opaque;
}

TEST(ScreenX11Capture, DrawsThePointerIntoTheFrame) {
  PatternWindow window;
  auto source = open_x11_screen_source();
  ASSERT_TRUE(source) << source.error().full_text();
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // XFixes expects a client to agree on a version before its other requests.
  std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
  std::string trace;
  bool shown = false;
  RgbaFrame frame;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!shown && std::chrono::steady_clock::now() < until) {
    // Set again in each round, in case the pointer was moved. It stays 50 pixels from the (150,
    // 150) point that capture_pattern checks.
    window.move_pointer(200, 200);  // inside the red half
    frame = capture_pattern(**source, window);
    shown = frame.pixels && shows_pointer(frame, connection, trace);
  }
  xcb_disconnect(connection);
  EXPECT_TRUE(shown) << trace;
  // Away from the pointer the pattern is untouched.
  EXPECT_EQ(pixel(frame, 110, 110), (Rgb{255, 0, 0}));
}

TEST(ScreenX11Capture, AShareLimitedTo720pDeliversTheScaledScreen) {
  PatternWindow window;
  window.paint();
  auto capture = start_screen_capture(ShareFrameRate::Fps30, ShareResolution::Hd);  // DISPLAY set, no Wayland: X11
  ASSERT_TRUE(capture) << capture.error().full_text();
  ScreenShareFrames frames = subscribe_screen_share_frames(**capture);
  const auto until = std::chrono::steady_clock::now() + 20s;
  std::optional<RgbaFrame> frame;
  // 1920 × 1080 scaled by 2/3: the window's halves are around (133, 133) and (300, 166).
  while (std::chrono::steady_clock::now() < until) {
    // Repainted in each round, as the first frames may show the screen before the pattern was
    // drawn.
    window.paint();
    frame = next_screen_share_frame(frames, until);
    // Scaled back by 3/2, these are screen points (165, 165) in the red half and (450, 240) in the
    // blue.
    if (frame && pixel(*frame, 110, 110) == Rgb{255, 0, 0} && pixel(*frame, 300, 160) == Rgb{0, 0, 255}) break;
  }
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 1280u);
  EXPECT_EQ(frame->height, 720u);
  EXPECT_EQ(pixel(*frame, 110, 110), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(*frame, 300, 160), (Rgb{0, 0, 255}));
  auto preview = screen_share_frame_source(**capture);
  ASSERT_TRUE(preview);
  // The preview has the limited size too, not the screen's 1920.
  EXPECT_EQ(preview->width, 1280u);
  stop_screen_capture(**capture);
  EXPECT_FALSE(next_screen_share_frame(frames));
}

}  // namespace
}  // namespace tovren::video
