// The start-up read of an account's room caches, on the session's pool: the cached room list, the
// cached hierarchy of every room it lists, and the bytes of one more file the window keeps beside
// them (its navigation file). Touches neither the stores nor the homeserver. The read may also be
// started early, when the process starts, for the account the program is about to restore: it then
// runs while the window is made and the session restored, and the first load takes its result.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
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

// Where the early read reads: an account folder and its extra file, as load_cached_room_lists would.
struct CachedReadPlace {
  std::filesystem::path account_dir;
  std::optional<std::filesystem::path> extra_file;

  bool operator==(const CachedReadPlace&) const = default;
};

// Starts the early read on a thread of the application's pool: `locate` (run on that thread) names
// the place, or nothing when no account will be restored. Replaces an early read not yet taken.
// The answer is ready once the files are read.
std::shared_future<void> start_early_cached_read(std::function<std::optional<CachedReadPlace>()> locate);

// Blocking: the early read's lists when it read `place` and none of its files changed since (size,
// time or identity), and it was not taken before; else nothing. Waits for a read still running.
std::optional<CachedRoomLists> take_early_cached_read(const CachedReadPlace& place);
// The same without waiting: nothing while the early read still runs (it stays for a later take).
// `place_of_load` is asked only when a finished read of some account is there.
std::optional<CachedRoomLists> take_finished_early_cached_read(const std::function<CachedReadPlace()>& place_of_load);

// The place load_cached_room_lists reads for the session (no account folder without a disk cache).
CachedReadPlace cached_read_place(const SessionPtr& session, std::optional<std::filesystem::path> extra_file);

}  // namespace tovren::matrix
