#include "video/attachment_player.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace tovren::video {

namespace {
// The playback threads still running. Nobody joins them, but a process that exits while one is
// inside libmpv would pull the library from under it: the exit waits (briefly) for stopped ones.
class RunningPlayers {
 public:
  ~RunningPlayers() {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, std::chrono::seconds(2), [this] { return count_ == 0; });
  }
  void started() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void ended() {
    std::lock_guard lock(mutex_);
    --count_;
    ended_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int count_ = 0;
};

RunningPlayers& running_players() {
  static RunningPlayers players;
  return players;
}
}  // namespace

void attachment_player_body(const std::function<Status()>& play, SharedPlaybackStatus& state) {
  Status result = play();
  if (result) return;
  std::string text = result.error().full_text();
  std::lock_guard lock(state.mutex);
  state.status.error = std::move(text);
}

Result<PlayerHandle> spawn_attachment_player(std::filesystem::path path, std::optional<MediaDimensions> dimensions) {
  CommandChannel channel = make_command_channel();
  auto state = std::make_shared<SharedPlaybackStatus>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  RunningPlayers& running = running_players();
  running.started();
  try {
    std::thread([path = std::move(path), dimensions, receiver = std::move(channel.receiver), stop, state, &running]() mutable {
      // The kernel keeps 15 bytes of a thread name.
      pthread_setname_np(pthread_self(), std::string(attachment_player_thread_name).substr(0, 15).c_str());
      attachment_player_body([&] { return run_video_player(path, dimensions, std::move(receiver), stop, state); }, *state);
      running.ended();
    }).detach();
  } catch (const std::system_error& e) {
    running.ended();
    return fail(e.what());
  }
  return PlayerHandle{std::move(channel.sender), std::move(state), std::move(stop)};
}

}  // namespace tovren::video
