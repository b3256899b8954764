/*
 * Maps a space to one JSON file under the media cache folder and reads or writes its room list
 * there. Reading and writing take a finished path, so a caller builds it first with the path
 * functions.
 */
#include "matrix/rooms/space_hierarchy_cache.h"

#include "accounts/identity.h"
#include "base/files.h"
#include "matrix/rooms/cache_files.h"
#include "records/record_json.h"

namespace tovren::matrix {

std::string space_hierarchy_file_name(const std::string& space_id) { return sha256_hex(space_id) + ".json"; }

std::filesystem::path space_hierarchy_file_path(const std::filesystem::path& account_dir, const std::string& space_id) {
  return account_dir / space_hierarchy_folder_name / space_hierarchy_file_name(space_id);
}

std::optional<std::filesystem::path> space_hierarchy_cache_path(const std::string& account_id, const std::string& space_id) {
  auto media = media_cache_dir();
  // An empty account id would leave no folder level of its own, and "spaces-v1" would land
  // directly in the media cache folder.
  if (!media || account_id.empty()) return std::nullopt;
  return space_hierarchy_file_path(*media / account_id, space_id);
}

std::optional<std::vector<SpaceRoomSummary>> read_space_hierarchy_file(const std::filesystem::path& path) {
  auto text = read_cache_file(path);
  if (!text || !acceptable_cache_document(*text)) return std::nullopt;
  auto list = parse_record_list<SpaceRoomSummary>(*text);
  if (!list) return std::nullopt;
  return std::move(*list);
}

// `path` needs the shape made by space_hierarchy_file_path, since the account's folder is found
// two levels up: media/acct/spaces-v1/x.json gives media/acct.
Status write_space_hierarchy_file(const std::filesystem::path& path, std::span<const SpaceRoomSummary> rooms) {
  const std::string bytes = record_list_text(rooms);
  // The account's folder (the folder above "spaces-v1") and "spaces-v1" itself.
  return write_cache_bytes_if_changed(path, bytes, path.parent_path().parent_path(), "space-hierarchy cache folder");
}

}  // namespace tovren::matrix
