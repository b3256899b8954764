// The session port's side of the account's room caches: the start-up read of the cached room list,
// the cached space hierarchies and the saved navigation; a space's hierarchy from the homeserver,
// page by page; and the write of a space's cache file.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/navigation_records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

// What the start-up read found; every part empty or absent when its file is missing or unusable.
struct CachedRoomListRead {
  std::vector<RoomSummary> rooms;
  std::map<std::string, std::vector<SpaceRoomSummary>> space_hierarchies;
  std::optional<NavigationState> navigation;
};

// Read on the session's pool; `navigation_file` is the account's navigation file, when it has one.
QCoro::Task<Outcome<CachedRoomListRead>> load_cached_room_list_read(SessionHandle session, std::uint64_t generation,
                                                                   std::optional<std::filesystem::path> navigation_file);

// The same read (with the account's navigation file) without waiting, when the early read (below)
// of the session's account is done and still current; nothing otherwise.
std::optional<CachedRoomListRead> take_finished_cached_room_list_read(const SessionHandle& session);

// Starts reading the cached lists of the account `account_to_read` names (run on a pool thread;
// nothing: no account) on that thread, for the first load_cached_room_list_read of the account's
// session to take instead of reading the files again.
void start_early_cached_room_list_read(std::function<std::optional<std::string>()> account_to_read);

// The navigation file of the session's account (nothing without a session or a settings folder).
std::optional<std::filesystem::path> navigation_state_path(const SessionHandle& session);

// Applies one page on the UI thread; false stops the pages (the load then ends at its next page).
using SpacePageApply = std::function<bool(const std::vector<SpaceRoomSummary>&)>;
// The space's rooms from the homeserver: every page so far handed to `apply` unless `skip_pages`,
// then the whole list or the failure ("invalid space room ID", "Matrix space-hierarchy task failed",
// or the paging's own texts).
QCoro::Task<Result<std::vector<SpaceRoomSummary>>> load_space_rooms(SessionHandle session, std::string space_id, bool skip_pages,
                                                                    SpacePageApply apply);
// Writes the space's cache file under the session's account when its bytes changed, on the
// session's pool; failures are dropped (the next load writes again).
QCoro::Task<void> write_space_rooms_cache(SessionHandle session, std::string space_id, std::vector<SpaceRoomSummary> rooms);

}  // namespace tovren::ui
