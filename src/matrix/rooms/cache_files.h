// What the account's two room caches ("rooms-v1.json" and the "spaces-v1" hierarchy files) share:
// the whole-file read, the shape every cache document must have, the account's private cache
// folder and the write that leaves an unchanged file alone and replaces a changed one atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tovren::matrix {

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> read_cache_file(const std::filesystem::path& path);

// One JSON array with at most 127 levels of arrays and objects (strings are not counted).
bool acceptable_cache_document(std::string_view text);

// The elements of one JSON array, as at most `runs` texts of arrays of their own, each holding a run
// of whole neighbouring elements in order ("[1,2,3]" in two: "[1,2]" and "[3]"), for parsing on
// several threads. Nothing when the text is not one array with only white space around it or an
// element is empty ("[1,,2]"). Strings and nesting are followed as JSON writes them, not checked:
// the text is sound exactly when every run parses.
std::optional<std::vector<std::string>> split_cache_array(std::string_view text, std::size_t runs);

// Creates `dir` 0700 when missing; refused when it is not a real directory of this user, since
// another user could otherwise read or replace the cached lists. `what` names the folder in failures.
Status prepare_private_cache_folder(const std::filesystem::path& dir, std::string_view what);

// Writes `bytes` unless the file already holds exactly them: the folders below `private_root`
// (inclusive) up to the file's are made private, then a temporary file beside the target is
// written, flushed and renamed over it. A file that cannot be read is replaced the same way; a
// failure leaves the old file as it was.
Status write_cache_bytes_if_changed(const std::filesystem::path& path, std::string_view bytes,
                                    const std::filesystem::path& private_root, std::string_view what);
// The same with the bytes given as pieces, the file's bytes being the pieces one after another.
Status write_cache_bytes_if_changed(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                                    const std::filesystem::path& private_root, std::string_view what);

}  // namespace tovren::matrix
