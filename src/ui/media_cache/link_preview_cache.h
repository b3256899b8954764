// Link previews made on this device, kept per account in "<account folder>/link-previews-v2": one
// compact JSON record per URL ("<sha256 of the URL>.json") and its re-encoded picture beside it. A
// record counts for seven days after it was written. The file work blocks: run it in background jobs.
#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"

namespace tovren::ui::link_previews {

inline constexpr const char* link_preview_folder = "link-previews-v2";
inline constexpr std::chrono::seconds link_preview_freshness{604'800};

struct LoadedPreview {
  std::string url;
  std::optional<std::string> title;
  std::optional<std::string> description;
  // The picture file's path: a plain string, as a path object keeps each of its parts besides.
  std::optional<std::string> image;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions;  // with `image`
  bool from_sender = false;  // taken from the message: its sender chose the title, description and picture
  bool operator==(const LoadedPreview&) const = default;
};
using LoadedPreviews = std::map<std::string, LoadedPreview>;

// "<account folder>/link-previews-v2".
std::filesystem::path link_preview_dir(const std::filesystem::path& account_dir);
// 64 lower-case hexadecimal digits of the SHA-256 of the URL.
std::string link_preview_digest(const std::string& url);
// "gif" for "image/gif", "png" for "image/png", else "jpg".
std::string link_preview_image_extension(const std::string& mime_type);

// The record as written: keys url, title, description, image, dimensions, compact. None for an
// image path that is not UTF-8.
std::optional<std::string> link_preview_json(const LoadedPreview& preview);
// "url" required; other missing keys are null; unknown keys ignored; only white space may follow.
std::optional<LoadedPreview> parse_link_preview_json(const std::string& text);

// None for a missing, unreadable, stale (more than 604,800 whole seconds old) or future-dated file,
// a record that does not parse, or one whose picture is gone. Never changes the file system.
std::optional<LoadedPreview> read_cached_link_preview(const std::filesystem::path& path,
                                                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// Every fresh record of the account's folder by URL (the one listed last wins); the folder is not created.
LoadedPreviews load_link_preview_cache(const std::filesystem::path& account_dir);

// Writes "<digest>.<extension>" atomically and answers its path.
Result<std::filesystem::path> store_link_preview_image(const std::filesystem::path& account_dir, const QByteArray& bytes,
                                                       const std::string& mime_type, const std::string& url);
// Writes the record atomically; a failure is dropped (the preview is still shown this session).
void save_link_preview_metadata(const std::filesystem::path& path, const LoadedPreview& preview);

}  // namespace tovren::ui::link_previews
