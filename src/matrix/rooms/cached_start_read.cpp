/*
 * Loads the cached room list, the cached space hierarchies and one extra file, either on demand or
 * ahead of time. An early read runs on the global thread pool and leaves its result in a single
 * slot for the process, guarded by a mutex. A later load empties that slot and uses the lists only
 * if they were read from the same place and the recorded file stamps still match; otherwise it
 * reads the files itself. Starting the early read is optional, but it helps only when it comes
 * before the load.
 */
#include "matrix/rooms/cached_start_read.h"

#include <QThreadPool>

#include <sys/stat.h>

#include <mutex>

#include "base/files.h"
#include "matrix/rooms/cache_files.h"
#include "matrix/rooms/room_list.h"
#include "matrix/rooms/space_hierarchy_cache.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

CachedRoomLists read_cached_room_lists(const std::filesystem::path& account_dir,
                                       const std::optional<std::filesystem::path>& extra_file) {
  CachedRoomLists read;
  if (!account_dir.empty()) {
    read.rooms = read_room_list_file(account_dir / room_list_file_name).value_or(std::vector<RoomSummary>());
    // Every listed room, whatever its kind; a room listed twice keeps the later read.
    for (const RoomSummary& room : read.rooms) {
      if (auto list = read_space_hierarchy_file(space_hierarchy_file_path(account_dir, room.id)))
        read.space_hierarchies.insert_or_assign(room.id, std::move(*list));
    }
  }
  if (extra_file) read.extra_bytes = read_cache_file(*extra_file);
  return read;
}

namespace {

// A coroutine of its own, so the runtime and the paths live in its frame while it waits.
QCoro::Task<Result<CachedRoomLists>> read_on_pool(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path account_dir,
                                                  std::optional<std::filesystem::path> extra_file) {
  // The early result is asked for inside the pool work because that call may wait for a read still
  // running, which then blocks a pool thread and not the caller's.
  auto work = [account_dir, extra_file]() -> Result<CachedRoomLists> {
    if (auto early = take_early_cached_read({account_dir, extra_file})) return std::move(*early);
    return read_cached_room_lists(account_dir, extra_file);
  };
  // Without a runtime the files are read right here, on the calling thread.
  if (runtime) co_return co_await run_blocking(*runtime, std::move(work));
  co_return work();
}

}  // namespace

namespace {

// What tells a file's bytes apart without reading them again: absent, or its identity, size and time.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

// A missing file gives the default stamp. Two such stamps are equal, so a file that is still
// missing counts as unchanged, while one that has appeared since does not.
FileStamp stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  return {true, st.st_dev, st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

struct EarlyRead {
  std::optional<CachedReadPlace> place;  // nothing: no account to read
  std::vector<std::pair<std::filesystem::path, FileStamp>> stamps;  // taken before the read
  CachedRoomLists lists;
};

// The one early read of the process; taken (reset) by the first load that matches it.
struct EarlyReadSlot {
  std::mutex mutex;
  std::shared_future<std::shared_ptr<EarlyRead>> read;
};

EarlyReadSlot& early_read_slot() {
  static EarlyReadSlot slot;
  return slot;
}

// The files whose paths are known before reading. Hierarchy files depend on the room ids in the
// list, so they are added after the read.
std::vector<std::filesystem::path> stamped_files(const CachedReadPlace& place) {
  std::vector<std::filesystem::path> files{place.account_dir / room_list_file_name};
  if (place.extra_file) files.push_back(*place.extra_file);
  return files;
}

}  // namespace

// Uses two promises: one carries the result to the slot, the other tells the caller only that the
// work has ended.
std::shared_future<void> start_early_cached_read(std::function<std::optional<CachedReadPlace>()> locate) {
  auto promise = std::make_shared<std::promise<std::shared_ptr<EarlyRead>>>();
  auto done = std::make_shared<std::promise<void>>();
  std::shared_future<void> finished = done->get_future().share();
  {
    EarlyReadSlot& slot = early_read_slot();
    std::lock_guard lock(slot.mutex);
    // The slot is filled before the work is queued, so a load that follows at once finds the
    // pending read and can wait for it.
    slot.read = promise->get_future().share();
  }
  QThreadPool::globalInstance()->start([promise, done, locate = std::move(locate)] {
    auto read = std::make_shared<EarlyRead>();
    try {
      read->place = locate();
      if (read->place && !read->place->account_dir.empty()) {
        // Stamped before reading, so a change made during the read shows up as a different stamp
        // when the result is taken.
        for (auto& file : stamped_files(*read->place)) read->stamps.emplace_back(file, stamp_of(file));
        read->lists = read_cached_room_lists(read->place->account_dir, read->place->extra_file);
        // The hierarchy files found count as well: one replaced meanwhile is read again.
        for (const auto& [space, list] : read->lists.space_hierarchies) {
          auto file = space_hierarchy_file_path(read->place->account_dir, space);
          read->stamps.emplace_back(file, stamp_of(file));
        }
      }
    } catch (...) {
      // No exception may leave the work here: the promises below must still be fulfilled, or a
      // waiting load would never get its answer. An empty place makes the take return nothing.
      read->place.reset();  // the load reads the files itself
    }
    // Set before `done`, so whoever waited for the returned future finds the lists ready.
    promise->set_value(std::move(read));
    done->set_value();
  });
  return finished;
}

namespace {

std::optional<CachedRoomLists> take_early(const std::function<CachedReadPlace()>& place_of_load, bool wait) {
  std::shared_future<std::shared_ptr<EarlyRead>> pending;
  {
    EarlyReadSlot& slot = early_read_slot();
    std::lock_guard lock(slot.mutex);
    // Invalid when no early read was started or its result has already been taken.
    if (!slot.read.valid()) return std::nullopt;
    // A zero wait only polls, so the mutex is not held for long. Returning here leaves the slot
    // filled.
    if (!wait && slot.read.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    // Emptying the slot under the mutex gives the result to one taker only. The wait itself
    // happens after the mutex is released, so a slow read does not block other users of the slot.
    pending = std::exchange(slot.read, {});
  }
  std::shared_ptr<EarlyRead> read = pending.get();
  // The slot is already empty by now, so a result for another place, or one with a changed file,
  // is dropped and not kept for a later load.
  if (!read || !read->place || *read->place != place_of_load()) return std::nullopt;
  for (const auto& [file, stamp] : read->stamps)
    if (stamp_of(file) != stamp) return std::nullopt;
  return std::move(read->lists);
}

}  // namespace

std::optional<CachedRoomLists> take_early_cached_read(const CachedReadPlace& place) {
  return take_early([&] { return place; }, true);
}

std::optional<CachedRoomLists> take_finished_early_cached_read(const std::function<CachedReadPlace()>& place_of_load) {
  return take_early(place_of_load, false);
}

CachedReadPlace cached_read_place(const SessionPtr& session, std::optional<std::filesystem::path> extra_file) {
  CachedReadPlace place{{}, std::move(extra_file)};
  // The folder stays empty when there is no media cache folder, no session or no account id; the
  // read then skips the room files.
  if (auto media = media_cache_dir(); media && session) {
    if (auto account = session_account_id(*session); !account.empty()) place.account_dir = *media / account;
  }
  return place;
}

QCoro::Task<CachedRoomLists> load_cached_room_lists(SessionPtr session, std::optional<std::filesystem::path> extra_file) {
  std::filesystem::path account_dir = cached_read_place(session, extra_file).account_dir;
  // Without a session every part of the result is empty; the extra file is not read either, even
  // when one is named.
  if (!session) co_return read_cached_room_lists(std::filesystem::path(), std::nullopt);
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  auto work = [runtime, account_dir, extra_file] { return read_on_pool(runtime, account_dir, extra_file); };
  auto read = co_await run_matrix_task(*session->runtime, task_failed::room_list, std::move(work));
  // A failed task gives empty lists, which the caller cannot tell from an absent cache.
  co_return read ? std::move(*read) : CachedRoomLists{};
}

}  // namespace tovren::matrix
