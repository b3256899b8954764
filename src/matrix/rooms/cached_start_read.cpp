#include "matrix/rooms/cached_start_read.h"

#include "files.h"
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
  auto work = [account_dir, extra_file]() -> Result<CachedRoomLists> { return read_cached_room_lists(account_dir, extra_file); };
  if (runtime) co_return co_await run_blocking(*runtime, std::move(work));
  co_return work();
}

}  // namespace

QCoro::Task<CachedRoomLists> load_cached_room_lists(SessionPtr session, std::optional<std::filesystem::path> extra_file) {
  std::filesystem::path account_dir;
  if (auto media = media_cache_dir(); media && session) {
    if (auto account = session_account_id(*session); !account.empty()) account_dir = *media / account;
  }
  if (!session) co_return read_cached_room_lists(std::filesystem::path(), std::nullopt);
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  auto work = [runtime, account_dir, extra_file] { return read_on_pool(runtime, account_dir, extra_file); };
  auto read = co_await run_matrix_task(*session->runtime, task_failed::room_list, std::move(work));
  co_return read ? std::move(*read) : CachedRoomLists{};
}

}  // namespace tovren::matrix
