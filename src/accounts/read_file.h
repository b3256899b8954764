// Whole-file reads for the account layer, telling a missing file apart from a failing one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace tovren {

// The file's bytes; nothing when it does not exist; the system error's text otherwise.
Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path);

}  // namespace tovren
