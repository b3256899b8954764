/*
 * Captures the X11 root window through memory shared with the X server and draws the pointer on
 * top. Opening checks the pixel layout and the extensions, then hands the connection to the
 * source, which closes it at the end. Each capture first fits the segment to the current screen
 * size, lets the server fill it, and blends the pointer into the same memory. The returned frame
 * points straight into that segment, so the next capture overwrites or replaces it.
 */
#include "video/x11_screen_source.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

#include "video/screen_cursor.h"

namespace tovren::video {

namespace {

template <typename T>
struct FreeReply {
  // xcb allocates replies with malloc, so they have to go back through free rather than delete.
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

class X11ScreenSource final : public ScreenSource {
 public:
  X11ScreenSource(xcb_connection_t* connection, xcb_window_t root, bool xfixes) : connection_(connection), root_(root), xfixes_(xfixes) {}
  ~X11ScreenSource() override {
    // The detach request needs the connection, so the segment goes first.
    release_segment();
    xcb_disconnect(connection_);
  }

  // Sized to the root window as it is now.
  Status fit_segment() {
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    if (!geometry) return fail("the X server did not report the screen size");
    // segment_ is tested too because a failed attempt leaves the new size stored with no segment;
    // without the test the next call would take it as ready.
    if (segment_ && geometry->width == width_ && geometry->height == height_) return {};
    release_segment();
    width_ = geometry->width;
    height_ = geometry->height;
    // Four bytes per pixel without row padding: 1920 × 1080 takes 8294400 bytes.
    const std::size_t bytes = std::size_t(width_) * height_ * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return fail(std::string("shared memory: ") + std::strerror(errno));
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
      // Nothing is attached yet, so without this the segment would outlive the process.
      shmctl(id, IPC_RMID, nullptr);
      return fail(std::string("shared memory: ") + std::strerror(errno));
    }
    const xcb_shm_seg_t segment = xcb_generate_id(connection_);
    // The check waits for the server's answer, so the server is done with the id before it is
    // marked for removal. The final 0 asks for a writable attachment, since the server stores the
    // pixels there.
    xcb_generic_error_t* error = xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, std::uint32_t(id), 0));
    // Marked for removal at once: it goes when both sides have detached.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
      std::free(error);
      shmdt(at);
      return fail("the X server could not attach the shared memory");
    }
    // Set only after both sides have attached, so a nonzero segment_ means memory_ and bytes_ are
    // valid.
    memory_ = static_cast<std::uint8_t*>(at);
    bytes_ = bytes;
    segment_ = segment;
    return {};
  }

  CaptureResult capture() override {
    if (xcb_connection_has_error(connection_)) return {CaptureResult::Kind::PermanentError, {}};
    // While the connection holds, a failure counts as temporary and the next capture tries to
    // build the segment again.
    if (!fit_segment()) return {xcb_connection_has_error(connection_) ? CaptureResult::Kind::PermanentError : CaptureResult::Kind::TemporaryError, {}};
    xcb_generic_error_t* error = nullptr;
    // Waiting for the reply matters: the pixels are complete in memory_ only once it has arrived,
    // and the pointer must be drawn after that.
    Reply<xcb_shm_get_image_reply_t> image(xcb_shm_get_image_reply(
        connection_, xcb_shm_get_image(connection_, root_, 0, 0, width_, height_, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0), &error));
    if (!image) {
      std::free(error);
      return {xcb_connection_has_error(connection_) ? CaptureResult::Kind::PermanentError : CaptureResult::Kind::TemporaryError, {}};
    }
    if (xfixes_) draw_pointer();
    return {CaptureResult::Kind::Frame, DesktopFrameView{memory_, bytes_, width_, height_, width_ * 4}};
  }

 private:
  void draw_pointer() {
    Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(connection_, xcb_xfixes_get_cursor_image(connection_), nullptr));
    if (!cursor) return;
    CursorImage& image = cursor_;  // its pixels' storage kept from one frame to the next
    // The reported position is that of the hotspot: x 100 with xhot 4 puts the left edge at 96.
    // Near the screen's edge this goes negative, which draw_cursor clips.
    image.left = cursor->x - cursor->xhot;
    image.top = cursor->y - cursor->yhot;
    image.width = cursor->width;
    image.height = cursor->height;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get());
    // With too few pixels the frame goes out without a pointer rather than reading past the reply.
    if (count < image.width * image.height) return;
    image.argb.assign(pixels, pixels + std::size_t(image.width) * std::size_t(image.height));
    draw_cursor(memory_, width_, height_, width_ * 4, image);
  }

  void release_segment() {
    if (!segment_) return;
    xcb_shm_detach(connection_, segment_);
    // xcb only queues the detach; flushing sends it now, so the server can let go of the old
    // memory.
    xcb_flush(connection_);
    shmdt(memory_);
    segment_ = 0;
    memory_ = nullptr;
    bytes_ = 0;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  bool xfixes_;
  xcb_shm_seg_t segment_ = 0;
  std::uint8_t* memory_ = nullptr;
  std::size_t bytes_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  CursorImage cursor_;
};

// A Z-pixmap of the root's depth must hold 4 bytes per pixel, red, green and blue in the usual masks.
bool root_is_32_bit(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  // Depth and storage size differ: a root of depth 24 passes when its format stores each pixel in
  // 32 bits. A depth with no listed format is refused.
  bool bits = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == screen->root_depth) bits = it.data->bits_per_pixel == 32;
  if (!bits) return false;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
      if (visuals.data->visual_id == screen->root_visual)
        return visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 && visuals.data->blue_mask == 0xff;
  return false;
}

}  // namespace

Result<std::unique_ptr<ScreenSource>> open_x11_screen_source(const std::optional<std::string>& display) {
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(display ? display->c_str() : nullptr, &screen_number);
  if (xcb_connection_has_error(connection)) {
    // xcb_connect returns a connection object even on failure, and it still has to be released.
    xcb_disconnect(connection);
    return fail("could not connect to the X server");
  }
  // For refusals while this function still owns the connection. Once the source exists its
  // destructor disconnects, so calling this later would close the connection twice.
  auto close_with = [&](std::string text) -> Result<std::unique_ptr<ScreenSource>> {
    xcb_disconnect(connection);
    return fail(std::move(text));
  };
  const xcb_setup_t* setup = xcb_get_setup(connection);
  auto roots = xcb_setup_roots_iterator(setup);
  // The display name selects the screen: ":0.1" gives 1, so the iterator moves on once. Running
  // out of roots is caught below.
  for (int i = 0; i < screen_number && roots.rem; ++i) xcb_screen_next(&roots);
  if (!roots.rem) return close_with("the X server has no such screen");
  const xcb_screen_t* screen = roots.data;
  if (!root_is_32_bit(setup, screen)) return close_with("the X screen does not use 32-bit RGB pixels");
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
  if (!shm || !shm->present) return close_with("the X server has no MIT-SHM extension");
  bool xfixes = false;
  const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
  if (fixes && fixes->present) {
    // XFixes expects the client to announce its version before other requests, and the cursor
    // image needs major version 1. Without it capture still works, only without a pointer.
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
    xfixes = version && version->major_version >= 1;
  }
  auto source = std::make_unique<X11ScreenSource>(connection, screen->root, xfixes);
  // Building the segment here makes a shared memory failure show when opening, not at the first
  // capture.
  if (auto fitted = source->fit_segment(); !fitted) return std::unexpected(fitted.error());
  return std::unique_ptr<ScreenSource>(std::move(source));
}

}  // namespace tovren::video
