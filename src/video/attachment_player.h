// The thread an attachment plays on: libmpv's playback loop blocks, so each playback runs on a
// thread of its own named "attachment-player", and a failure is left in the player's status for
// the view, which otherwise would only see playback end.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"
#include "records/records.h"
#include "video/playback_core.h"

namespace tovren::video {

inline constexpr const char* attachment_player_thread_name = "attachment-player";

// The view's side of a running playback. Raising `stop` ends it; nobody joins the thread.
struct PlayerHandle {
  CommandSender commands;
  std::shared_ptr<SharedPlaybackStatus> state;
  std::shared_ptr<std::atomic<bool>> stop;
};

// The thread's body: runs the playback and, when it fails, stores the error with its causes
// ("text: cause: cause") as the status's error. A success leaves the status as the playback left it.
void attachment_player_body(const std::function<Status()>& play, SharedPlaybackStatus& state);

// Starts the playback of a local file on its thread; fails only when the thread cannot be made.
Result<PlayerHandle> spawn_attachment_player(std::filesystem::path path, std::optional<MediaDimensions> dimensions);

}  // namespace tovren::video
