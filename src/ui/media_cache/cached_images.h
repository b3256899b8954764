// Pictures of messages kept as files of the account's media cache, one per cache key, found again on
// a later start by their name alone; and the download link of a media reference. The store and find
// jobs block: callers run them on a background executor.
#pragma once

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tovren::ui::media_cache {

// "png", "jpg", "gif" or "webp" by the first bytes ("RIFF" alone counts as webp), else "img".
std::string image_extension_for_bytes(const QByteArray& bytes);

// Writes the bytes as "<directory>/<key>.<extension by first bytes>" (directories created 0700, the
// file replaced atomically) and answers its path. A key that is not a plain file name is refused.
Result<std::filesystem::path> store_cached_image(const QByteArray& bytes, const std::filesystem::path& directory,
                                                 const std::string& key);
// The first of "<key>.png", ".jpg", ".gif", ".webp", ".img" whose picture header can be read.
std::optional<std::filesystem::path> find_cached_image(const std::filesystem::path& directory, const std::string& key);
// The same over ".gif", ".png", ".jpg" (the extensions normalised preview images are stored with).
std::optional<std::filesystem::path> find_cached_preview_image(const std::filesystem::path& directory, const std::string& key);

// A media reference "mxc://<server name>/<media id>", taken apart only when the server name is a
// host (with an optional port) and the media id is of [A-Za-z0-9_-]+.
struct MediaReference {
  std::string server_name;
  std::string media_id;
};
std::optional<MediaReference> parse_media_reference(std::string_view source);

// The homeserver's authenticated download link of a media reference: the base without its trailing
// "/", then "/_matrix/client/v1/media/download/<server name>/<media id>". Web links and malformed
// references give none: a message never makes the client fetch an address its sender chose. The
// link needs the session's access token (the session's own download sends it).
std::optional<std::string> media_download_url(std::string_view homeserver_base, std::string_view source);

}  // namespace tovren::ui::media_cache
