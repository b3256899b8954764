// The session port's side of video playback: a message's video as a local file for the player, from
// the account's video cache when a trusted file is there, else downloaded through the session and
// kept in the cache. Without a usable cache folder, and for an encrypted video (whose clear bytes
// stay off the cache), the file is a private one of this playback only.
#pragma once

#include <qcoro/qcorotask.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"
#include "video/video_cache.h"

namespace tovren::ui::port {

struct VideoFile {
  std::filesystem::path path;
  std::shared_ptr<video::PrivateVideoFile> private_file;  // set when the file is not the cache's
};

// Raising `cancelled` before the download has finished keeps anything from being written.
QCoro::Task<Outcome<Result<VideoFile>>> load_video_file(SessionHandle session, std::optional<MediaSource> source,
                                                         std::string event_id, std::shared_ptr<std::atomic<bool>> cancelled);

}  // namespace tovren::ui::port
