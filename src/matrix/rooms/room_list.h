// The room list: every joined and invited room of the session as a RoomSummary, built from the
// Matrix store at each refresh, in an order that stays put from one refresh to the next and across
// restarts (the order of the previous "rooms-v1.json", new rooms after the known ones in room-id
// byte order), with the ordered list kept in that cache file.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/rooms/room_summary.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"
#include "records/shared_rooms.h"

namespace tovren::matrix {

inline constexpr const char* room_list_file_name = "rooms-v1.json";
inline constexpr std::chrono::milliseconds room_list_store_timeout{15000};
inline constexpr std::chrono::milliseconds summary_lookup_budget{3000};
inline constexpr std::size_t summary_build_window = 16;

// The cached list: nothing when the file is missing, unreadable, or not one JSON array of
// RoomSummary records (at most 127 levels deep, nothing but white space after it).
std::optional<std::vector<RoomSummary>> read_room_list_file(const std::filesystem::path& path);

// Room id to its position in the previous list (a repeated id keeps its last position).
using PositionIndex = std::unordered_map<std::string, std::size_t>;
PositionIndex position_index(const std::vector<RoomSummary>& previous);
PositionIndex position_index(const SharedRoomList& previous);
// The list is written by the one room-list writer thread, which writes only the newest list of each
// file, only when its bytes differ, atomically, in a folder made 0700 (one owned by another user is
// refused and nothing is written); an unchanged list queues nothing. The process remembers the
// order and bytes of the files listed most recently, at most this many, and none of a file since
// removed.
inline constexpr std::size_t remembered_room_list_files = 2;

// The rooms the store changed since the previous read of the list and the `named` ones, built alone
// (the previous read's memory moves on as a read of the whole list would move it), while the same
// rooms are listed with the same memberships; nothing when the whole list must be read (no previous
// read, a change of the whole account, a room joined, left or invited, a listed member's presence
// changed). The order of the list is the previous one's, so the rooms keep their places in it.
QCoro::Task<std::optional<SharedRoomList>> read_changed_store_rooms(mx::Client& client, std::shared_ptr<mx::Runtime> runtime,
                                                                    PresenceMap presence, std::vector<std::string> named = {});

// The body: the store read bounded by `store_timeout`, then the ordering on the pool (by the cache
// file at `cache_path`; by room id alone when the path is empty), the cache file's write queued.
// The store read takes joined rooms first, then invited ones, each built by the summary builder,
// at most 16 at a time, with one look-up deadline for all; `runtime` (may be null: inline) runs
// the store reads. The summaries of the store's previous read are kept for the rooms the store's
// change logs (and the presence map) show unchanged since, when they depended on nothing else,
// and handed on as the objects the previous read returned.
QCoro::Task<Result<SharedRoomList>> load_room_list_task(std::filesystem::path cache_path, mx::Client& client,
                                                        std::shared_ptr<mx::Runtime> runtime, PresenceMap presence,
                                                        std::chrono::milliseconds store_timeout = room_list_store_timeout);

// The cache file of an account: media cache folder / account id / "rooms-v1.json"; nothing when
// there is no disk cache.
std::optional<std::filesystem::path> room_list_cache_path(const std::string& account_id);

// The UI-side entry: the session's room list, ordered ("Matrix room-list task failed" when the body
// does not complete).
QCoro::Task<Result<std::vector<RoomSummary>>> load_room_list(SessionPtr session);
// The same list shared, for the refresh that tells unchanged rooms by address.
QCoro::Task<Result<SharedRoomList>> load_shared_room_list(SessionPtr session);
// The UI-side entry of read_changed_store_rooms ("Matrix room-list task failed" when the body does
// not complete).
QCoro::Task<Result<std::optional<SharedRoomList>>> load_changed_rooms(SessionPtr session, std::vector<std::string> named = {});

}  // namespace tovren::matrix
