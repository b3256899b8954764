/*
 * Receives one node's pictures from a PipeWire remote and keeps the newest of them for a caller
 * that polls. connect builds the loop, context, core and stream in that order and offers a raw
 * video format; the negotiated format, the pictures and the cursor then arrive through callbacks.
 * The loop has no thread of its own: latest drives it, and the callbacks fill the state that
 * latest reads right afterwards. That state has no lock, so connect, latest and the destructor
 * belong on one thread.
 */
#include "video/pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/utils/result.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "base/loaded_library.h"
#include "base/logging.h"

namespace tovren::video {

namespace {

// libpipewire, opened with the first portal screen cast (base/loaded_library.h); the spa helpers
// and the loop's calls are header code.
#define TOVREN_PIPEWIRE_ENTRIES(X) \
  X(pw_context_connect_fd)         \
  X(pw_context_destroy)            \
  X(pw_context_new)                \
  X(pw_core_disconnect)            \
  X(pw_init)                       \
  X(pw_loop_destroy)               \
  X(pw_loop_new)                   \
  X(pw_properties_new)             \
  X(pw_stream_add_listener)        \
  X(pw_stream_connect)             \
  X(pw_stream_dequeue_buffer)      \
  X(pw_stream_destroy)             \
  X(pw_stream_new)                 \
  X(pw_stream_queue_buffer)        \
  X(pw_stream_state_as_string)     \
  X(pw_stream_update_params)

TOVREN_LIBRARY_TABLE(PipeWireLibrary, "libpipewire-0.3.so.0", TOVREN_PIPEWIRE_ENTRIES)

#undef TOVREN_PIPEWIRE_ENTRIES

// Called only once connect has opened the library.
const PipeWireLibrary& pipewire() { return **loaded_library<PipeWireLibrary>(); }

// Room for the two headers and a bitmap of 256 x 256 pixels at 4 bytes each, which is 262144 bytes
// of pixels. on_param_changed asks for this much and accepts less.
constexpr std::size_t kCursorMetaBytes = sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + 256 * 256 * 4;

// pipewire() dereferences the load result, so connect may call this only after its library check
// has passed.
void init_pipewire_once() {
  static std::once_flag once;
  std::call_once(once, [] { pipewire().pw_init(nullptr, nullptr); });
}

}  // namespace

// The listeners receive this object's address as their data pointer, so it must stay where it is
// while they are registered; connect therefore creates it on the heap and moves only the
// unique_ptr.
struct PipeWireScreenStream::Impl {
  pw_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  // PipeWire links the hooks into its own listener lists, so they must live as long as the core
  // and the stream.
  spa_hook core_listener{};
  spa_hook stream_listener{};
  spa_video_info_raw format{};
  bool have_format = false;
  // Set by a stream or core failure and not cleared again: a stream that has ended stays ended.
  bool ended = false;
  pw_buffer* held = nullptr;  // the newest picture, given back when a newer one arrives
  CursorImage cursor;         // the last bitmap, moved by every cursor metadata
  bool cursor_visible = false;

  // Releases children before parents, with the held buffer going back while its stream still
  // exists. The null checks let connect return early with a half-built Impl. A loop that exists
  // has also been entered, since connect enters it right after creating it, so leaving it here is
  // balanced.
  ~Impl() {
    if (stream) {
      if (held) pipewire().pw_stream_queue_buffer(stream, held);
      pipewire().pw_stream_destroy(stream);
    }
    if (core) pipewire().pw_core_disconnect(core);
    if (context) pipewire().pw_context_destroy(context);
    if (loop) {
      pw_loop_leave(loop);
      pipewire().pw_loop_destroy(loop);
    }
  }

  // Runs for each dequeued buffer, also those whose picture is skipped, so a pointer movement is
  // not lost with them. Without valid cursor metadata the last image, position and visibility
  // stay.
  void read_cursor(pw_buffer* buffer) {
    auto* meta = static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buffer->buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (!meta || !spa_meta_cursor_is_valid(meta)) return;
    // An offset below the header size, such as 0, means that no bitmap came along: the pointer
    // only moved and the last image is kept.
    if (meta->bitmap_offset >= sizeof(spa_meta_cursor)) {
      auto* bitmap = SPA_PTROFF(meta, meta->bitmap_offset, spa_meta_bitmap);
      // A bitmap without pixels is how a hidden pointer is announced. The old image stays stored
      // but latest no longer draws it.
      if (bitmap->offset == 0) {
        cursor_visible = false;
      } else if (spa_meta_bitmap_is_valid(bitmap) && bitmap->offset >= sizeof(spa_meta_bitmap) &&
                 (bitmap->format == SPA_VIDEO_FORMAT_BGRA || bitmap->format == SPA_VIDEO_FORMAT_RGBA)) {
        const auto* pixels = SPA_PTROFF(bitmap, bitmap->offset, const std::uint8_t);
        const bool bgra = bitmap->format == SPA_VIDEO_FORMAT_BGRA;
        cursor.width = std::int32_t(bitmap->size.width);
        cursor.height = std::int32_t(bitmap->size.height);
        cursor.argb.assign(std::size_t(cursor.width) * std::size_t(cursor.height), 0);
        for (std::int32_t y = 0; y < cursor.height; ++y)
          for (std::int32_t x = 0; x < cursor.width; ++x) {
            const std::uint8_t* p = pixels + std::size_t(y) * std::size_t(bitmap->stride) + std::size_t(x) * 4;
            // Reads either byte order and multiplies the colours by alpha: red 200 at alpha 128
            // becomes 200 * 128 / 255 = 100, and alpha 0 turns the whole pixel into 0.
            const std::uint32_t a = p[3], r = bgra ? p[2] : p[0], g = p[1], b = bgra ? p[0] : p[2];
            cursor.argb[std::size_t(y) * std::size_t(cursor.width) + std::size_t(x)] =
                (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
          }
        cursor_visible = true;
      }
    }
    // The position is that of the hotspot, the image starts up and left of it: position 100 with
    // hotspot 4 gives 96. Near the screen's edge the result can be negative.
    cursor.left = meta->position.x - meta->hotspot.x;
    cursor.top = meta->position.y - meta->hotspot.y;
  }

  static void on_state_changed(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<Impl*>(data);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
      log_target("tovren::screen_capture")->debug("PipeWire stream ended: {}", error ? error : pipewire().pw_stream_state_as_string(state));
      self->ended = true;
    }
  }

  // Reacts to a raw video format only. Once it is stored, the stream is told which buffers and
  // metadata to use with it; the cursor metadata has to be requested here or read_cursor finds
  // none.
  static void on_param_changed(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Impl*>(data);
    if (param == nullptr || id != SPA_PARAM_Format) return;
    std::uint32_t media_type = 0, media_subtype = 0;
    if (spa_format_parse(param, &media_type, &media_subtype) < 0 || media_type != SPA_MEDIA_TYPE_video ||
        media_subtype != SPA_MEDIA_SUBTYPE_raw)
      return;
    if (spa_format_video_raw_parse(param, &self->format) < 0) return;
    self->have_format = true;
    log_target("tovren::screen_capture")->debug("PipeWire stream format {}x{}", self->format.size.width, self->format.size.height);
    // The built params point into this stack storage, so they must be handed over before the
    // function returns.
    std::uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[2];
    // Four buffers by default, between 2 and 16. One stays held between calls, so at least one
    // more is needed for the next picture. The data types are limited to plain and
    // descriptor-backed memory because latest reads the pixels with memcpy.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 16),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size, SPA_POD_CHOICE_RANGE_Int(int(kCursorMetaBytes), int(sizeof(spa_meta_cursor)), int(kCursorMetaBytes))));
    pipewire().pw_stream_update_params(self->stream, params, 2);
  }

  // Empties the queue and keeps the last buffer that has a picture. With picture A, cursor-only B
  // and picture C queued, B goes back at once, A goes back when C turns up, and C replaces the
  // held buffer.
  static void on_process(void* data) {
    auto* self = static_cast<Impl*>(data);
    pw_buffer* newest = nullptr;
    while (pw_buffer* buffer = pipewire().pw_stream_dequeue_buffer(self->stream)) {
      self->read_cursor(buffer);
      const spa_data& d = buffer->buffer->datas[0];
      const bool has_picture = d.data != nullptr && d.chunk != nullptr && d.chunk->size > 0 && !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
      if (!has_picture) {
        pipewire().pw_stream_queue_buffer(self->stream, buffer);  // a cursor-only update
        continue;
      }
      if (newest) pipewire().pw_stream_queue_buffer(self->stream, newest);
      newest = buffer;
    }
    if (newest) {
      // The old picture goes back only when there is a replacement, so latest can still deliver it
      // while the screen stands still or only the pointer moves.
      if (self->held) pipewire().pw_stream_queue_buffer(self->stream, self->held);
      self->held = newest;
    }
  }

  // An error on the core means the connection itself is broken and ends the stream. Errors on
  // other objects are just logged; a failure of the stream also reaches on_state_changed.
  static void on_core_error(void* data, std::uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<Impl*>(data);
    log_target("tovren::screen_capture")->debug("PipeWire error on {}: {} ({})", id, message ? message : "", spa_strerror(res));
    if (id == PW_ID_CORE) self->ended = true;
  }
};

PipeWireScreenStream::PipeWireScreenStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
PipeWireScreenStream::~PipeWireScreenStream() = default;

// Each failure after the Impl exists returns straight away and leaves the cleanup to its
// destructor. The descriptor is separate: until pw_context_connect_fd takes it, every early return
// has to close it.
Result<std::unique_ptr<PipeWireScreenStream>> PipeWireScreenStream::connect(int fd, std::uint32_t node) {
  if (auto library = loaded_library<PipeWireLibrary>(); !library) {
    ::close(fd);
    return fail("could not open PipeWire: " + library.error());
  }
  init_pipewire_once();
  auto impl = std::make_unique<Impl>();
  impl->loop = pipewire().pw_loop_new(nullptr);
  if (!impl->loop) {
    ::close(fd);
    return fail("could not create a PipeWire loop");
  }
  pw_loop_enter(impl->loop);
  impl->context = pipewire().pw_context_new(impl->loop, nullptr, 0);
  if (!impl->context) {
    ::close(fd);
    return fail("could not create a PipeWire context");
  }
  impl->core = pipewire().pw_context_connect_fd(impl->context, fd, nullptr, 0);  // owns fd from here, also on failure
  if (!impl->core) return fail(std::string("could not connect to PipeWire: ") + std::strerror(errno));
  // PipeWire keeps a pointer to this table instead of a copy, so it has to outlive the listener;
  // hence static. Events left null are not delivered.
  static const pw_core_events core_events = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = &Impl::on_core_error;
    return e;
  }();
  pw_core_add_listener(impl->core, &impl->core_listener, &core_events, impl.get());
  // The stream takes over the properties, so they are not freed here. The closing nullptr ends the
  // variable argument list.
  impl->stream = pipewire().pw_stream_new(impl->core, "tovren-screen-share",
                               pipewire().pw_properties_new(PW_KEY_NODE_NAME, "tovren-screen-share", PW_KEY_MEDIA_TYPE, "Video",
                                                 PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (!impl->stream) return fail("could not create the PipeWire stream");
  static const pw_stream_events stream_events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = &Impl::on_state_changed;
    e.param_changed = &Impl::on_param_changed;
    e.process = &Impl::on_process;
    return e;
  }();
  // Registered before connecting, so that no state or format change is missed.
  pipewire().pw_stream_add_listener(impl->stream, &impl->stream_listener, &stream_events, impl.get());

  std::uint8_t storage[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
  spa_rectangle size_default{1920, 1080}, size_min{1, 1}, size_max{16384, 16384};
  spa_fraction rate_default{30, 1}, rate_min{0, 1}, rate_max{240, 1};
  const spa_pod* params[1];
  // In an enum choice the first value is the default and the alternatives follow, which is why
  // BGRx appears twice and the count is 3. Both formats take 4 bytes per pixel, as latest assumes.
  // The lowest rate, 0/1, admits sources with a variable frame rate.
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA), SPA_FORMAT_VIDEO_size,
      SPA_POD_CHOICE_RANGE_Rectangle(&size_default, &size_min, &size_max), SPA_FORMAT_VIDEO_framerate,
      SPA_POD_CHOICE_RANGE_Fraction(&rate_default, &rate_min, &rate_max)));
  // Mapping the buffers is what gives on_process and latest a readable data pointer. Success only
  // means the connection has begun: the format and the first picture come during later calls of
  // latest.
  const int connected = pipewire().pw_stream_connect(impl->stream, PW_DIRECTION_INPUT, node,
                                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  if (connected < 0) return fail(std::string("could not connect the PipeWire stream: ") + spa_strerror(connected));
  return std::unique_ptr<PipeWireScreenStream>(new PipeWireScreenStream(std::move(impl)));
}

// Waiting and Ended leave `out` and `view` untouched. Frame does not promise a new picture: the
// held one is copied again on each call until another replaces it.
PipeWireScreenStream::State PipeWireScreenStream::latest(std::vector<std::uint8_t>& out, DesktopFrameView& view) {
  Impl& s = *impl_;
  // Dispatches with a zero timeout until nothing is pending; the callbacks run in here, on the
  // caller's thread.
  while (pw_loop_iterate(s.loop, 0) > 0) {
  }
  if (s.ended) return State::Ended;
  if (!s.held || !s.have_format) return State::Waiting;
  const spa_data& d = s.held->buffer->datas[0];
  const std::int32_t width = std::int32_t(s.format.size.width), height = std::int32_t(s.format.size.height);
  // A stride that is missing or negative is taken as tightly packed rows: 7680 bytes for a width
  // of 1920.
  const std::int32_t stride = d.chunk->stride > 0 ? d.chunk->stride : width * 4;
  // Clamped to the buffer's size first, so that the subtraction on the next line cannot wrap
  // around.
  const std::size_t offset = std::min<std::size_t>(d.chunk->offset, d.maxsize);
  const std::size_t available = std::min<std::size_t>(d.chunk->size, d.maxsize - offset);
  // The whole picture must be there: 1920 x 1080 with a stride of 7680 needs 8294400 bytes. A
  // shorter one is reported as a Frame with null pixels, not as Waiting.
  if (width <= 0 || height <= 0 || stride < width * 4 || available < std::size_t(stride) * std::size_t(height)) {
    view = DesktopFrameView{nullptr, 0, width, height, stride};  // counted as undecodable
    return State::Frame;
  }
  // A copy of our own: the pointer is drawn into it and PipeWire's buffer goes back unchanged.
  out.resize(std::size_t(stride) * std::size_t(height));
  std::memcpy(out.data(), static_cast<const std::uint8_t*>(d.data) + offset, out.size());
  // The same held picture can serve several calls while the pointer moves, so drawing into the
  // held buffer would leave a trail of old pointers.
  if (s.cursor_visible) draw_cursor(out.data(), width, height, stride, s.cursor);
  view = DesktopFrameView{out.data(), out.size(), width, height, stride};
  return State::Frame;
}

}  // namespace tovren::video
