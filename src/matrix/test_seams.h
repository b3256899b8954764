// What tests read or reset of the Matrix layer's caches, or feed past its store reads; the program
// itself never calls these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <QtGlobal>
#include <filesystem>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

#include "matrix/rooms/summary_rules.h"
#include "records/shared_rooms.h"

namespace mx {
class Client;
class Runtime;
}  // namespace mx

namespace tovren::matrix {

// The most bytes a page of history may take in the sessions opened from now on (0: the library's
// own bound), so that a page past it can be had without sending hundreds of megabytes.
void set_history_page_bytes(qint64 bytes);

// How many events were converted (not taken from what was kept) since the process started.
std::uint64_t events_converted();
// What the kept conversions count now, in bytes.
std::size_t converted_events_bytes();
// Forgets every kept conversion and every room's kept newest stretch (a test's fresh start).
void forget_converted_events();
// How many events reads of rooms' newest stretches took from the event cache since the process started.
std::uint64_t stretch_events_read();

// Every room of the store built as the first room-list read of a process builds it: nothing kept
// from an earlier read is used, and nothing is kept for a later one (what a kept read must equal).
QCoro::Task<std::vector<RoomSummary>> read_store_rooms_afresh(mx::Client& client, std::shared_ptr<mx::Runtime> runtime,
                                                               PresenceMap presence);
// Orders a list as a room-list load orders the store's list (by the file at `cache_path`, which is
// read when this process does not know it) and queues the file's write.
SharedRoomList snapshot_shared_room_list(const std::filesystem::path& cache_path, SharedRoomList rooms);
// Until every queued room-list write is done.
void wait_for_room_list_writes();
// How many room-list files the process remembers now (at most remembered_room_list_files).
std::size_t room_list_files_remembered();

}  // namespace tovren::matrix
