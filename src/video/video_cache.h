// Where downloaded videos are kept for playback: one file per message in the account's folder of
// the media cache, named by the SHA-256 of the message's event id. libmpv only opens local files, so
// a video without a usable cache folder (no home directory, a folder that is not the user's own
// 0700 one, an encrypted video whose clear bytes must not stay on disk) is written to a private
// file of its own that goes when the player closes.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.h"

namespace tovren::video {

// "<media dir>/<account id>/videos/<64 hex digits of SHA-256 of key>". Creates nothing.
std::filesystem::path video_cache_path(const std::filesystem::path& media_dir, std::string_view account_id,
                                       std::string_view key);

// Whether every folder from `media_dir` down to the file's folder is a real directory (no link)
// owned by this user and closed to everyone else (no group or other permission bits).
bool trusted_video_cache_dir(const std::filesystem::path& media_dir, const std::filesystem::path& folder);

// The cached file at `path`, when it is a regular file (no link) of this user inside a trusted folder.
std::optional<std::filesystem::path> find_cached_video(const std::filesystem::path& media_dir,
                                                       const std::filesystem::path& path);

// Creates the file's folders (0700) and reports whether they can be trusted afterwards.
bool prepare_video_cache_dir(const std::filesystem::path& media_dir, const std::filesystem::path& path);

// Stores a downloaded video at its cache path, atomically.
Status write_video_cache_file(const std::filesystem::path& path, std::span<const char> bytes);

// A file of one playback in a fresh 0700 folder of the temporary directory; removed with the object.
class PrivateVideoFile {
 public:
  static Result<std::shared_ptr<PrivateVideoFile>> create(std::span<const char> bytes);
  ~PrivateVideoFile();
  PrivateVideoFile(const PrivateVideoFile&) = delete;
  PrivateVideoFile& operator=(const PrivateVideoFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  PrivateVideoFile(std::filesystem::path dir, std::filesystem::path path) : dir_(std::move(dir)), path_(std::move(path)) {}
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

}  // namespace tovren::video
