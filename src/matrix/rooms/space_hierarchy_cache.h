// The per-account cache of each space's hierarchy: one file per space, media cache folder /
// account id / "spaces-v1" / (SHA-256 of the space id, 64 lower-case hexadecimal digits) ".json",
// holding the space's rooms as one compact JSON array of SpaceRoomSummary records.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"

namespace tovren::matrix {

inline constexpr const char* space_hierarchy_folder_name = "spaces-v1";

// The file name of a space's cache: the digest of its id, so no id can reach outside the folder.
std::string space_hierarchy_file_name(const std::string& space_id);
// The file of `space_id` in the cache folder of `account_dir` (media cache folder / account id).
std::filesystem::path space_hierarchy_file_path(const std::filesystem::path& account_dir, const std::string& space_id);
// The same under the media cache folder; nothing when there is no disk cache.
std::optional<std::filesystem::path> space_hierarchy_cache_path(const std::string& account_id, const std::string& space_id);

// The cached list; nothing when the file is missing, unreadable or not one JSON array of
// SpaceRoomSummary records (the whole file is refused for one bad record).
std::optional<std::vector<SpaceRoomSummary>> read_space_hierarchy_file(const std::filesystem::path& path);
// Writes the list as compact JSON unless the file already holds exactly these bytes; the account's
// folder and "spaces-v1" are kept private.
Status write_space_hierarchy_file(const std::filesystem::path& path, std::span<const SpaceRoomSummary> rooms);

}  // namespace tovren::matrix
