#include "video/attachment_player.h"

#include <pthread.h>

#include <string>
#include <system_error>
#include <thread>

namespace tovren::video {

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
  try {
    std::thread([path = std::move(path), dimensions, receiver = std::move(channel.receiver), stop, state]() mutable {
      // The kernel keeps 15 bytes of a thread name.
      pthread_setname_np(pthread_self(), std::string(attachment_player_thread_name).substr(0, 15).c_str());
      attachment_player_body([&] { return run_video_player(path, dimensions, std::move(receiver), stop, state); }, *state);
    }).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return PlayerHandle{std::move(channel.sender), std::move(state), std::move(stop)};
}

}  // namespace tovren::video
