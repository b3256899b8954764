// The start-up read of an account's room caches, on the session's pool: the cached room list, the
// cached hierarchy of every room it lists, and the bytes of one more file the window keeps beside
// them (its navigation file). Touches neither the stores nor the homeserver.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

struct CachedRoomLists {
  std::vector<RoomSummary> rooms;  // empty when the file is absent or unusable
  std::map<std::string, std::vector<SpaceRoomSummary>> space_hierarchies;  // rooms with a usable file
  std::optional<std::string> extra_bytes;  // the extra file's bytes, when it could be read
};

// Blocking: reads the files of the account folder `account_dir` (may be empty: no disk cache).
CachedRoomLists read_cached_room_lists(const std::filesystem::path& account_dir,
                                       const std::optional<std::filesystem::path>& extra_file);

QCoro::Task<CachedRoomLists> load_cached_room_lists(SessionPtr session, std::optional<std::filesystem::path> extra_file);

}  // namespace tovren::matrix
