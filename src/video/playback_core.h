// Video playback over libmpv, which is loaded at run time: without the library only playback fails.
// One core runs per open player on a thread of its own, renders frames in software into BGRA
// buffers of the size the view asks for, answers the view's commands and publishes a status record
// that the view copies whenever it refreshes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"

namespace tovren::video {

// The environment variable that names the one library to load instead of the search.
inline constexpr const char* mpv_library_variable = "TOVREN_MPV_LIBRARY";

struct PlayerCommand {
  enum class Kind { Resize, TogglePause, ToggleMute, Seek, Restart };
  Kind kind = Kind::TogglePause;
  std::uint32_t width = 0, height = 0;  // Resize
  double percent = 0;                   // Seek
  bool operator==(const PlayerCommand&) const = default;
};

// One rendered picture: BGRA, rows packed (width * 4 bytes each). Never changed once published.
struct VideoFrame {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PlaybackStatus {
  std::optional<std::string> error;
  std::shared_ptr<const VideoFrame> frame;
  double position = 0;  // seconds
  double duration = 0;  // seconds
  bool paused = false;
  bool muted = false;
  bool ended = false;
};

struct SharedPlaybackStatus {
  std::mutex mutex;
  PlaybackStatus status;
};

// The view's commands to its core. Sending never blocks; once the core has gone a send is dropped.
struct CommandQueue {
  std::mutex mutex;
  std::deque<PlayerCommand> commands;
  bool receiver_gone = false;
};

class CommandSender {
 public:
  explicit CommandSender(std::shared_ptr<CommandQueue> queue) : queue_(std::move(queue)) {}
  void send(const PlayerCommand& command) const;

 private:
  std::shared_ptr<CommandQueue> queue_;
};

class CommandReceiver {
 public:
  explicit CommandReceiver(std::shared_ptr<CommandQueue> queue) : queue_(std::move(queue)) {}
  CommandReceiver(CommandReceiver&&) = default;
  CommandReceiver& operator=(CommandReceiver&&) = default;
  ~CommandReceiver();
  // Every waiting command, without waiting.
  std::vector<PlayerCommand> take_all();

 private:
  std::shared_ptr<CommandQueue> queue_;
};

struct CommandChannel {
  CommandSender sender;
  CommandReceiver receiver;
};
CommandChannel make_command_channel();

// A copy of the published status; the frame is shared, not copied.
PlaybackStatus snapshot_playback_status(SharedPlaybackStatus& shared);

struct DisplaySize {
  float width = 0;
  float height = 0;
  bool operator==(const DisplaySize&) const = default;
};
// The display size in logical pixels: the dimensions (420 x 240 when unknown or zero) scaled by the
// least of 420 / width, 320 / height and 1, then raised to at least 280 x 160.
DisplaySize initial_video_size(const std::optional<MediaDimensions>& dimensions);

// The software render target: the row stride is width * 4 rounded up to 64 bytes, the buffer
// stride * height zeroed bytes, 64-byte aligned.
class RenderTarget {
 public:
  RenderTarget(std::uint32_t width, std::uint32_t height);
  // A new size clamped to 16..1920 by 16..1080; the buffer keeps its old bytes, new ones are zero.
  void resize(std::uint32_t width, std::uint32_t height);
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::size_t stride() const { return stride_; }
  std::uint8_t* data() { return buffer_.get(); }
  std::size_t size() const { return size_; }
  // The picture with its rows packed.
  std::shared_ptr<const VideoFrame> packed_frame() const;

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  void allocate(std::size_t size);
  std::uint32_t width_ = 0, height_ = 0;
  std::size_t stride_ = 0, size_ = 0;
  std::unique_ptr<std::uint8_t, Free> buffer_;
};
std::size_t render_stride(std::uint32_t width);
// The first render target of a video: twice its display size, at least 16 x 16.
RenderTarget initial_render_target(const std::optional<MediaDimensions>& dimensions);

// The seek position as libmpv reads it: clamped to 0..100, the shortest decimal text.
std::string seek_percent_text(double percent);

// The names tried in order when no library is named: beside the executable (when known) the
// Windows and macOS builds' names, then the system search's names.
std::vector<std::string> mpv_library_candidates(const std::optional<std::filesystem::path>& executable_dir);

// The first of the names that loads; when none does, the error lists each name with the loader's reason.
Result<void*> load_first_candidate(const std::vector<std::string>& candidates);

// Loads the library: the one `TOVREN_MPV_LIBRARY` names, else the first candidate that loads.
// Returns the loader's handle.
Result<void*> load_mpv_library();

// Plays the file until `stop` is raised (success) or a failure, publishing into `shared`.
Status run_video_player(const std::filesystem::path& path, const std::optional<MediaDimensions>& dimensions,
                        CommandReceiver commands, std::shared_ptr<std::atomic<bool>> stop,
                        std::shared_ptr<SharedPlaybackStatus> shared);

}  // namespace tovren::video
