/*
 * Maps a message key to a cache path, checks ownership and permissions on disk before a cached
 * file is handed out, and writes video bytes either to the cache or to a temporary file.
 * prepare_video_cache_dir belongs before write_video_cache_file, which makes no folder check
 * itself. PrivateVideoFile stands apart from the cache and ties its folder's life to the object.
 */
#include "video/video_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "accounts/identity.h"
#include "base/files.h"

namespace tovren::video {

namespace fs = std::filesystem;

fs::path video_cache_path(const fs::path& media_dir, std::string_view account_id, std::string_view key) {
  // Hashing gives a file name of fixed length, whatever characters the key contains.
  return media_dir / std::string(account_id) / "videos" / sha256_hex(key);
}

namespace {
bool own_private_directory(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  // Mode 0750 leaves 0750 & 077 = 050 and is refused; 0700 leaves 0.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}
}  // namespace

bool trusted_video_cache_dir(const fs::path& media_dir, const fs::path& folder) {
  const fs::path base = media_dir.lexically_normal();
  const fs::path relative = folder.lexically_normal().lexically_relative(base);
  // With media folder /m, /m/a/videos becomes a/videos and goes on to the checks, while /x becomes
  // ../x and is refused before the disk is consulted.
  if (relative.empty() || *relative.begin() == "..") return false;
  fs::path at = base;
  if (!own_private_directory(at)) return false;
  for (const fs::path& part : relative) {
    if (part == ".") continue;
    at /= part;
    if (!own_private_directory(at)) return false;
  }
  return true;
}

std::optional<fs::path> find_cached_video(const fs::path& media_dir, const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  if (!trusted_video_cache_dir(media_dir, path.parent_path())) return std::nullopt;
  return path;
}

bool prepare_video_cache_dir(const fs::path& media_dir, const fs::path& path) {
  if (!create_private_directories(path.parent_path())) return false;
  return trusted_video_cache_dir(media_dir, path.parent_path());
}

Status write_video_cache_file(const fs::path& path, std::span<const char> bytes) {
  return write_cache_file_atomically(path, bytes);
}

Result<std::shared_ptr<PrivateVideoFile>> PrivateVideoFile::create(std::span<const char> bytes) {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  std::string pattern = (temp / "tovren-video-XXXXXX").string();
  // mkdtemp makes the folder 0700 under a name nobody could have taken first.
  if (!::mkdtemp(pattern.data())) return fail(std::strerror(errno));
  // By now mkdtemp has replaced the X's in pattern with the real name.
  const fs::path dir(pattern);
  const fs::path file = dir / "video";
  if (auto written = write_cache_file_atomically(file, bytes); !written) {
    // No object exists yet whose destructor would remove the folder.
    fs::remove_all(dir, ec);
    return std::unexpected(written.error());
  }
  return std::shared_ptr<PrivateVideoFile>(new PrivateVideoFile(dir, file));
}

PrivateVideoFile::~PrivateVideoFile() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(dir_, ec);
}

}  // namespace tovren::video
