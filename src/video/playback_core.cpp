/*
 * Plays one video file with a libmpv that is loaded at run time, drawing each picture in software
 * into memory. run_video_player blocks its thread and repeats one round: take the queued commands,
 * apply them, read the player's events, draw if needed and publish the status. Other threads reach
 * it through the command queue, the stop flag and the shared status, the queue and the status each
 * behind their own mutex. Playback holds the library and the player, RenderTarget the pixels they
 * draw into.
 */
#include "video/playback_core.h"

#include <dlfcn.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tovren::video {

namespace fs = std::filesystem;

// Commands sent after the receiver is gone are dropped silently, so a sender may outlive the
// player.
void CommandSender::send(const PlayerCommand& command) const {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  if (queue_->receiver_gone) return;
  queue_->commands.push_back(command);
}

// The flag and the clearing share one lock with send, so no command can slip in behind the
// clearing and stay queued for nobody.
CommandReceiver::~CommandReceiver() {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  queue_->receiver_gone = true;
  queue_->commands.clear();
}

// Hands over the whole queue in sending order, or an empty vector. The lock is released before the
// commands are run, so senders do not wait for the player. Unlike the destructor, this needs a
// receiver that still has its queue.
std::vector<PlayerCommand> CommandReceiver::take_all() {
  std::lock_guard lock(queue_->mutex);
  std::vector<PlayerCommand> out(queue_->commands.begin(), queue_->commands.end());
  queue_->commands.clear();
  return out;
}

CommandChannel make_command_channel() {
  auto queue = std::make_shared<CommandQueue>();
  return {CommandSender(queue), CommandReceiver(queue)};
}

PlaybackStatus snapshot_playback_status(SharedPlaybackStatus& shared) {
  std::lock_guard lock(shared.mutex);
  return shared.status;
}

// Shrinks the video to fit 420 x 320 without ever enlarging it, then raises each side to at least
// 280 x 160. 1920 x 1080 scales by 0.21875 to 420 x 236.25. A tall 1080 x 1920 becomes 180 x 320
// and then 280 x 320, so the result need not keep the video's proportions. Absent or non-positive
// dimensions count as 420 x 240.
DisplaySize initial_video_size(const std::optional<MediaDimensions>& dimensions) {
  float width = 420, height = 240;
  if (dimensions && dimensions->width > 0 && dimensions->height > 0) {
    width = static_cast<float>(dimensions->width);
    height = static_cast<float>(dimensions->height);
  }
  const float scale = std::min({420.0f / width, 320.0f / height, 1.0f});
  return {std::max(width * scale, 280.0f), std::max(height * scale, 160.0f)};
}

// Bytes per row at 4 per pixel, rounded up to a multiple of 64, the alignment libmpv recommends
// for software rendering: a width of 420 needs 1680 bytes and gets 1728.
std::size_t render_stride(std::uint32_t width) { return (static_cast<std::size_t>(width) * 4 + 63) / 64 * 64; }

// The memory comes from aligned_alloc, so it must go back through free and not through delete.
void RenderTarget::Free::operator()(std::uint8_t* p) const { std::free(p); }

// Takes the size as it is; only resize clamps.
RenderTarget::RenderTarget(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
  stride_ = render_stride(width_);
  allocate(stride_ * height_);
}

// Replaces the buffer with a zeroed one that starts with the old bytes. The minimum of 64 keeps a
// size of 0 from becoming a zero-byte request, which may return null.
void RenderTarget::allocate(std::size_t size) {
  // aligned_alloc wants a multiple of the alignment.
  const std::size_t rounded = std::max<std::size_t>(64, (size + 63) / 64 * 64);
  std::unique_ptr<std::uint8_t, Free> next(static_cast<std::uint8_t*>(std::aligned_alloc(64, rounded)));
  if (!next) throw std::bad_alloc();
  std::memset(next.get(), 0, rounded);
  // size_ still holds the old size here and is updated last. The bytes are copied without regard
  // to rows, so after a change of stride the old picture is skewed until the redraw that a Resize
  // command forces.
  if (buffer_) std::memcpy(next.get(), buffer_.get(), std::min(size_, size));
  buffer_ = std::move(next);
  size_ = size;
}

// Keeps the target between 16 x 16 and 1920 x 1080: a request for 2560 x 1440 gives 1920 x 1080,
// and 0 gives 16.
void RenderTarget::resize(std::uint32_t width, std::uint32_t height) {
  width_ = std::clamp<std::uint32_t>(width, 16, 1920);
  height_ = std::clamp<std::uint32_t>(height, 16, 1080);
  stride_ = render_stride(width_);
  allocate(stride_ * height_);
}

// Copies the picture without the padding at the end of each row: for a width of 420, 1680 of every
// 1728 bytes. Each call makes a new frame, so later drawing does not touch one already published.
std::shared_ptr<const VideoFrame> RenderTarget::packed_frame() const {
  auto frame = std::make_shared<VideoFrame>();
  frame->width = width_;
  frame->height = height_;
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  frame->pixels.resize(row * height_);
  for (std::uint32_t y = 0; y < height_; ++y) std::memcpy(frame->pixels.data() + y * row, buffer_.get() + y * stride_, row);
  return frame;
}

// Draws at twice the display size, with fractions cut off: a 1920 x 1080 video is shown at 420 x
// 236.25 and starts with a target of 840 x 472.
RenderTarget initial_render_target(const std::optional<MediaDimensions>& dimensions) {
  const DisplaySize display = initial_video_size(dimensions);
  const auto width = static_cast<std::uint32_t>(std::max(2.0f * display.width, 16.0f));
  const auto height = static_cast<std::uint32_t>(std::max(2.0f * display.height, 16.0f));
  return RenderTarget(width, height);
}

// NaN is caught first because clamp would pass it through. to_chars ignores the locale, so 12.5 is
// written with a point everywhere, as mpv expects; 150 becomes "100".
std::string seek_percent_text(double percent) {
  const double clamped = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, clamped);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// The order is the preference: copies shipped with the program come before the names left to the
// system's loader. Names meant for other platforms do no harm here, they just fail to open.
std::vector<std::string> mpv_library_candidates(const std::optional<fs::path>& executable_dir) {
  std::vector<std::string> out;
  if (executable_dir) {
    out.push_back((*executable_dir / "libmpv-2.dll").string());
    out.push_back((*executable_dir / "../Frameworks/libmpv.2.dylib").string());
  }
  for (const char* name : {"libmpv.so.2", "libmpv.so.1", "libmpv.2.dylib", "libmpv-2.dll"}) out.emplace_back(name);
  return out;
}

namespace {

// Kept mapped after its last close: libmpv and the libraries it pulls in leave threads and exit
// handlers behind that would run in unmapped code.
Result<void*> open_library(const std::string& path) {
  // Clears any older message, so that the one read after a failure belongs to this call.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    // Reading dlerror also clears it, so the text is fetched once and kept.
    const char* why = dlerror();
    return fail(why ? why : "unknown loader error");
  }
  return handle;
}

Result<void*> resolve_symbol(void* library, const char* name) {
  dlerror();
  void* symbol = dlsym(library, name);
  if (!symbol) {
    const char* why = dlerror();
    return fail(why ? why : std::string("undefined symbol: ") + name);
  }
  return symbol;
}

// Without a readable link there is no directory, and mpv_library_candidates falls back to the bare
// names.
std::optional<fs::path> executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

// The entry points, in the order they are resolved.
struct Mpv {
  // The types are taken from mpv's header without linking to the library; the pointers stay null
  // until resolve_entry_points fills them.
  decltype(&mpv_create) create = nullptr;
  decltype(&mpv_initialize) initialize = nullptr;
  decltype(&mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&mpv_set_option_string) set_option_string = nullptr;
  decltype(&mpv_command_async) command_async = nullptr;
  decltype(&mpv_observe_property) observe_property = nullptr;
  decltype(&mpv_wait_event) wait_event = nullptr;
  decltype(&mpv_error_string) error_string = nullptr;
  decltype(&mpv_render_context_create) render_context_create = nullptr;
  decltype(&mpv_render_context_free) render_context_free = nullptr;
  decltype(&mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
  decltype(&mpv_render_context_update) render_context_update = nullptr;
  decltype(&mpv_render_context_render) render_context_render = nullptr;
};

// The slot's type decides the cast and nothing checks it against the name, so the two must be kept
// in step at each call.
template <class Fn>
Status resolve_into(void* library, const char* name, Fn& slot) {
  auto symbol = resolve_symbol(library, name);
  if (!symbol) return std::unexpected(symbol.error());
  slot = reinterpret_cast<Fn>(*symbol);
  return {};
}

// The first failure is kept and the remaining steps are skipped. Their slots stay null, which is
// why Playback's destructor tests the pointers before calling them.
Status resolve_entry_points(void* library, Mpv& mpv) {
  Status ok;
  auto step = [&](const char* name, auto& slot) {
    if (ok) ok = resolve_into(library, name, slot);
  };
  step("mpv_create", mpv.create);
  step("mpv_initialize", mpv.initialize);
  step("mpv_terminate_destroy", mpv.terminate_destroy);
  step("mpv_set_option_string", mpv.set_option_string);
  step("mpv_command_async", mpv.command_async);
  step("mpv_observe_property", mpv.observe_property);
  step("mpv_wait_event", mpv.wait_event);
  step("mpv_error_string", mpv.error_string);
  step("mpv_render_context_create", mpv.render_context_create);
  step("mpv_render_context_free", mpv.render_context_free);
  step("mpv_render_context_set_update_callback", mpv.render_context_set_update_callback);
  step("mpv_render_context_update", mpv.render_context_update);
  step("mpv_render_context_render", mpv.render_context_render);
  return ok;
}

// The render-update callback, on a libmpv thread.
void mark_redraw_needed(void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }

// One playback: owns the library, the player and the render context, released in reverse order.
class Playback {
 public:
  // Takes over the library handle, which the destructor closes.
  explicit Playback(void* library) : library_(library) {}
  // libmpv requires the render context to be freed before the player is destroyed, and both calls
  // need the library still open. The checks cover a configure that stopped halfway.
  ~Playback() {
    if (render_ && mpv_.render_context_free) mpv_.render_context_free(render_);
    if (handle_ && mpv_.terminate_destroy) mpv_.terminate_destroy(handle_);
    dlclose(library_);
  }
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  Status check_mpv_status(int status) const {
    if (status >= 0) return {};
    return fail(mpv_.error_string(status));
  }
  // Success only means that the command was queued. If it fails later, its reply carries the error
  // and drain_events reports it. The pointers refer to `words`, which lives until the call has
  // returned, and the list must end with a null.
  Status run_mpv_command(std::vector<std::string> words) const {
    std::vector<const char*> args;
    for (const std::string& w : words) args.push_back(w.c_str());
    args.push_back(nullptr);
    return check_mpv_status(mpv_.command_async(handle_, 0, args.data()));
  }

  // The order matters: symbols before any call, options before initialize, and the render context
  // before the file is loaded, since the libmpv video output draws through it.
  Status configure(const fs::path& path) {
    if (auto ok = resolve_entry_points(library_, mpv_); !ok) return ok;
    handle_ = mpv_.create();
    if (!handle_) return fail("Could not create video player");
    // keep-open holds the last picture and pauses at the end instead of unloading the file, so
    // Restart can still seek back. The protocol whitelist limits the demuxer to local files.
    static const std::pair<const char*, const char*> options[] = {
        {"access-references", "no"}, {"config", "no"},        {"load-scripts", "no"},   {"vo", "libmpv"},
        {"hwdec", "no"},             {"keep-open", "yes"},    {"terminal", "no"},       {"audio-display", "no"},
        {"sub-auto", "no"},          {"audio-file-auto", "no"}, {"osd-level", "0"},     {"network-timeout", "5"},
        {"demuxer-lavf-o", "protocol_whitelist=file"}};
    for (auto [name, value] : options) {
      const int status = mpv_.set_option_string(handle_, name, value);
      // Builds of mpv without scripting lack this option, and then there are no scripts to switch
      // off. Any other option that cannot be set stops the playback.
      if (status == MPV_ERROR_OPTION_NOT_FOUND && std::strcmp(name, "load-scripts") == 0) continue;
      if (status < 0) return std::unexpected(Error(std::string("Could not set video player option ") + name, {mpv_.error_string(status)}));
    }
    if (auto ok = check_mpv_status(mpv_.initialize(handle_)); !ok) return ok;
    char api[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (auto ok = check_mpv_status(mpv_.render_context_create(&render_, handle_, params)); !ok) return ok;
    // libmpv keeps the address of redraw_, so a Playback must not move while its render context
    // exists; copying is deleted, which rules out moves too.
    mpv_.render_context_set_update_callback(render_, mark_redraw_needed, &redraw_);
    const std::pair<const char*, mpv_format> observed[] = {
        {"time-pos", MPV_FORMAT_DOUBLE}, {"duration", MPV_FORMAT_DOUBLE}, {"pause", MPV_FORMAT_FLAG},
        {"mute", MPV_FORMAT_FLAG},       {"eof-reached", MPV_FORMAT_FLAG}};
    // The ids follow the order of the list, from 1 for time-pos to 5 for eof-reached, and
    // drain_events tells the properties apart by these numbers. Reordering one without the other
    // mixes up the status.
    std::uint64_t id = 1;
    for (auto [name, format] : observed)
      if (auto ok = check_mpv_status(mpv_.observe_property(handle_, id++, name, format)); !ok) return ok;
    const std::string text = path.string();
    // Invalid sequences come back as U+FFFD, so a path that is not UTF-8 does not round-trip.
    if (QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8().toStdString() != text)
      return fail("Invalid video path");
    // Loading goes on in the background; a file that cannot be played shows up as an end-file
    // event in drain_events.
    return run_mpv_command({"loadfile", text, "replace"});
  }

  Status apply(const PlayerCommand& command, RenderTarget& target, bool& force_render) {
    switch (command.kind) {
      // The new buffer holds no proper picture yet, so a redraw is forced even if the video is
      // paused. Several resizes in one batch lead to a single drawing.
      case PlayerCommand::Kind::Resize:
        target.resize(command.width, command.height);
        force_render = true;
        return {};
      case PlayerCommand::Kind::TogglePause: return run_mpv_command({"cycle", "pause"});
      case PlayerCommand::Kind::ToggleMute: return run_mpv_command({"cycle", "mute"});
      case PlayerCommand::Kind::Seek:
        return run_mpv_command({"seek", seek_percent_text(command.percent), "absolute-percent+exact"});
      case PlayerCommand::Kind::Restart:
        // The seek alone would not resume a video that paused at its end, hence the second
        // command.
        if (auto ok = run_mpv_command({"seek", "0", "absolute+exact"}); !ok) return ok;
        return run_mpv_command({"set", "pause", "no"});
    }
    return {};
  }

  // Every pending event until "none".
  Status drain_events(PlaybackStatus& status) {
    // The zero timeout makes each call return at once, so an idle player does not hold up the
    // round.
    for (;;) {
      mpv_event* event = mpv_.wait_event(handle_, 0);
      if (!event || event->event_id == MPV_EVENT_NONE) return {};
      // This includes the replies to commands: one that failed ends the playback with its error.
      if (event->error < 0) return check_mpv_status(event->error);
      if (event->event_id == MPV_EVENT_END_FILE && event->data) {
        auto* end = static_cast<mpv_event_end_file*>(event->data);
        // Other reasons for the end of a file, such as being stopped, are not errors and leave the
        // status as it is.
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
          if (end->error < 0) return check_mpv_status(end->error);
          return fail("Could not decode this video");
        }
      } else if (event->event_id == MPV_EVENT_PROPERTY_CHANGE && event->data) {
        auto* property = static_cast<mpv_event_property*>(event->data);
        // A property without a value, such as the duration before the file is open, keeps its last
        // known value.
        if (!property->data) continue;
        const bool is_double = property->format == MPV_FORMAT_DOUBLE;
        const bool is_flag = property->format == MPV_FORMAT_FLAG;
        switch (event->reply_userdata) {
          case 1: if (is_double) status.position = *static_cast<double*>(property->data); break;
          case 2: if (is_double) status.duration = *static_cast<double*>(property->data); break;
          case 3: if (is_flag) status.paused = *static_cast<int*>(property->data) != 0; break;
          case 4: if (is_flag) status.muted = *static_cast<int*>(property->data) != 0; break;
          case 5: if (is_flag) status.ended = *static_cast<int*>(property->data) != 0; break;
          default: break;
        }
      }
    }
  }

  Status render(RenderTarget& target, bool force, PlaybackStatus& status) {
    // Cleared before the update is asked for: a callback that comes in meanwhile sets the flag
    // again and the next round sees it. Clearing it afterwards could lose that frame. The flag
    // starts out true, so the first round asks as well.
    const bool wanted = redraw_.exchange(false);
    bool draw = force;
    // libmpv also calls back for changes that bring no new picture; only the frame bit asks for
    // drawing.
    if (wanted && (mpv_.render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)) draw = true;
    if (!draw) return {};
    int size[2] = {static_cast<int>(target.width()), static_cast<int>(target.height())};
    char format[] = "bgra";
    std::size_t stride = target.stride();
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, target.data()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (auto ok = check_mpv_status(mpv_.render_context_render(render_, params)); !ok) return ok;
    // Replaced only after a successful drawing, so rounds without a new picture go on publishing
    // the last one.
    status.frame = target.packed_frame();
    return {};
  }

 private:
  void* library_;
  Mpv mpv_;
  mpv_handle* handle_ = nullptr;
  mpv_render_context* render_ = nullptr;
  std::atomic<bool> redraw_{true};
};

}  // namespace

// The first library that opens wins. If none does, the error has one line per candidate, so each
// path tried can be seen with its reason.
Result<void*> load_first_candidate(const std::vector<std::string>& candidates) {
  std::string lines;
  for (const std::string& candidate : candidates) {
    auto handle = open_library(candidate);
    if (handle) return *handle;
    if (!lines.empty()) lines += "\n";
    lines += candidate + ": " + handle.error().text;
  }
  return fail("Video playback library could not be loaded.\n" + lines);
}

// A library named by the environment variable is used exclusively: if it fails to open there is no
// fallback to the usual candidates. An empty value counts as unset.
Result<void*> load_mpv_library() {
  if (const char* named = std::getenv(mpv_library_variable); named && *named) {
    auto handle = open_library(named);
    if (!handle) return std::unexpected(handle.error().context(std::string("Could not load replacement playback library ") + named));
    return *handle;
  }
  return load_first_candidate(mpv_library_candidates(executable_dir()));
}

// Returns success only when asked to stop; a failed command, event or drawing ends it with the
// error. The video reaching its end does not, it just sets the ended status. On return the
// receiver is destroyed too, so later commands are dropped.
Status run_video_player(const fs::path& path, const std::optional<MediaDimensions>& dimensions, CommandReceiver commands,
                        std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<SharedPlaybackStatus> shared) {
  auto library = load_mpv_library();
  if (!library) return std::unexpected(library.error());
  Playback playback(*library);
  if (auto ok = playback.configure(path); !ok) return ok;
  RenderTarget target = initial_render_target(dimensions);
  PlaybackStatus status;
  for (;;) {
    // Checked once per round, so a stop takes effect after the current round and its sleep.
    if (stop->load()) return {};
    bool force_render = false;
    // Commands come before the drawing, so a resize is visible in the status published by the same
    // round. An error discards the rest of the batch.
    for (const PlayerCommand& command : commands.take_all())
      if (auto ok = playback.apply(command, target, force_render); !ok) return ok;
    if (auto ok = playback.drain_events(status); !ok) return ok;
    if (auto ok = playback.render(target, force_render, status); !ok) return ok;
    {
      // The status is built up in a local copy and the lock is held just for the assignment, so
      // readers do not wait while a picture is drawn.
      std::lock_guard lock(shared->mutex);
      shared->status = status;
    }
    // Limits the loop to about 62 rounds per second and is also the longest a command waits
    // between rounds, apart from scheduling delays.
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

}  // namespace tovren::video
