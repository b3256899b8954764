// The avatar files of the media cache: one per account and reference, holding the picture's bytes as
// the homeserver sent them, written only once they decoded. Blocking: run off the UI thread.
#pragma once

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "ui/media_cache/avatar_image.h"

namespace tovren::ui::media_cache {

struct LoadedAvatar {
  std::string reference;
  std::filesystem::path path;
  avatar::AvatarHandle image;
};

// What an avatar is downloaded as: the homeserver's thumbnail fitting the largest avatar the window
// draws (a call tile's, 84 logical pixels) at the screens' device pixel ratio, within the largest
// level a picture is prepared at (192), and at most `max_avatar_bytes` of it.
inline constexpr int largest_drawn_avatar = 84;
int avatar_thumbnail_edge(double device_pixel_ratio);
inline constexpr qint64 max_avatar_bytes = 2LL * 1024 * 1024;

// The picture of a cache file, prepared for drawing; an error when the file is missing, unreadable,
// larger than `max_avatar_bytes` or not a picture within the pixel limit (the file is left as it is).
Result<avatar::AvatarHandle> read_avatar_file(const std::filesystem::path& path);
// Decodes downloaded bytes, then keeps them as the cache file at `path` (replaced atomically; a failed
// write still answers the picture). Bytes that do not decode write nothing.
Result<avatar::AvatarHandle> keep_downloaded_avatar(const std::filesystem::path& path, const QByteArray& bytes);

// The cached picture of a reference in the account's folder, or none.
std::optional<LoadedAvatar> load_cached_avatar(const std::filesystem::path& account_dir, const std::string& reference);

}  // namespace tovren::ui::media_cache
