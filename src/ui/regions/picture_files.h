// The paths of the pictures the image cache names on disk (plain message images, the senders' link
// preview pictures) stay within a count (a few rooms of pictures): a long day's rooms would otherwise add an entry for every
// picture ever shown. Past it, those of messages the window does not show go first; a message
// shown again finds its picture in the account's cache folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ui/regions/snapshots.h"

namespace tovren::ui {

inline constexpr std::size_t max_picture_files = 500;

// The event id of the message an image cache key belongs to: the key itself, or for a link
// preview's picture the part before ":link-preview:".
std::string_view picture_key_event_id(std::string_view key);

// Names the file `path` under `key` (in place of what it named), then holds the names to
// `max_picture_files`: those whose key `shown` does not tell go first; the one just named stays.
void keep_picture_file(ImageCache& cache, const std::string& key, std::string path,
                       const std::function<bool(const std::string& key)>& shown);

// The pictures whose load failed are remembered within a count too (a message shown with its
// failure asks for its picture no more). Past it, those of messages the window does not show go:
// shown again, a message asks for its picture once more.
inline constexpr std::size_t max_picture_failures = 500;

// Remembers the failure `error` under `key`, then holds the failures to `max_picture_failures` as
// keep_picture_file holds the names.
void keep_picture_failure(ImageCache& cache, const std::string& key, std::string error,
                          const std::function<bool(const std::string& key)>& shown);

}  // namespace tovren::ui
