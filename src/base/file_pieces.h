// Atomic file replacement from pieces: for a large file whose parts are kept apart, so that
// nothing joins them into one buffer first.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "base/error.h"
#include "base/files.h"

namespace tovren {

// As write_cache_file_atomically, the file's bytes being the pieces one after another.
Status write_cache_file_atomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                                   ExistingFile existing = ExistingFile::Replace);

}  // namespace tovren
