// Atomic file replacement, atomic copies and the media cache directory, shared by every cache and store.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.h"

namespace tovren {

// Replaces `path` with `bytes` so that readers see the old or the new contents, never a mix: a new
// ".tmpXXXXXX" file (exclusive, 0600) in the same directory, written, fsynced, renamed over `path`.
// Missing parent directories are created 0700. No temporary file survives a failure.
// With `ExistingFile::Keep` a file that exists at `path` by the time of the rename is left alone
// and the write fails with "File exists".
enum class ExistingFile { Replace, Keep };
Status write_cache_file_atomically(const std::filesystem::path& path, std::span<const char> bytes,
                                   ExistingFile existing = ExistingFile::Replace);
inline Status write_cache_file_atomically(const std::filesystem::path& path, std::string_view text) {
  return write_cache_file_atomically(path, std::span<const char>(text.data(), text.size()));
}

// Puts a copy of `source_path` at `destination_path` the same way.
Status save_bytes_to_path(const std::filesystem::path& source_path, const std::filesystem::path& destination_path,
                          ExistingFile existing = ExistingFile::Replace);

// Creates `dir` and its missing ancestors with mode 0700; an existing directory is fine.
Status create_private_directories(const std::filesystem::path& dir);

// The user's home directory, when one can be determined.
std::optional<std::filesystem::path> home_directory();

// An XDG base directory: the variable when it holds an absolute path, else `fallback` under home.
std::optional<std::filesystem::path> xdg_directory(const char* variable, std::string_view home_fallback);

// "tovren" under the XDG cache directory; nothing without a home directory.
std::optional<std::filesystem::path> app_cache_dir();

// "media" under the application's cache directory. Without a home directory there is no disk cache:
// the result is empty and callers keep their caches in memory only.
std::optional<std::filesystem::path> media_cache_dir();

}  // namespace tovren
