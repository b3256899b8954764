#include "matrix/rooms/room_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include "files.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "records/record_json.h"

namespace tovren::matrix {

namespace {

// One JSON array, at most 127 levels of arrays and objects, only white space after it.
bool acceptable_room_list_shape(std::string_view text) {
  int depth = 0;
  int max_depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || text[first] != '[') return false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      max_depth = std::max(max_depth, ++depth);
      if (max_depth > 127) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

// The folder holding the cache file: created 0700, and refused when it is not a real directory
// of this user (another user could otherwise read or replace the cached room list).
Status prepare_private_folder(const std::filesystem::path& dir) {
  if (auto s = create_private_directories(dir); !s) return s;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail("room-list cache folder cannot be read");
  if (!S_ISDIR(st.st_mode)) return fail("room-list cache folder is not a directory");
  if (st.st_uid != ::geteuid()) return fail("room-list cache folder belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return fail("room-list cache folder cannot be made private");
  return {};
}

}  // namespace

std::optional<std::vector<RoomSummary>> read_room_list_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text || !acceptable_room_list_shape(*text)) return std::nullopt;
  auto list = parse_record_list<RoomSummary>(*text);
  if (!list) return std::nullopt;
  return std::move(*list);
}

Status write_room_list_file(const std::filesystem::path& path, std::span<const RoomSummary> rooms) {
  std::string bytes;
  bytes.reserve(128);
  write_record_list(rooms, bytes);
  if (auto current = read_whole_file(path); current && *current == bytes) return {};
  if (auto s = prepare_private_folder(path.parent_path()); !s) return s;
  return write_cache_file_atomically(path, std::string_view(bytes));
}

PositionIndex position_index(const std::vector<RoomSummary>& previous) {
  PositionIndex index;
  index.reserve(previous.size());
  for (std::size_t i = 0; i < previous.size(); ++i) index[previous[i].id] = i;
  return index;
}

bool compare_rooms_by_cached_order(const PositionIndex& index, const RoomSummary& a, const RoomSummary& b) {
  if (!index.empty()) {
    constexpr std::size_t unknown = static_cast<std::size_t>(-1);
    auto ia = index.find(a.id);
    auto ib = index.find(b.id);
    std::size_t pa = ia == index.end() ? unknown : ia->second;
    std::size_t pb = ib == index.end() ? unknown : ib->second;
    if (pa != pb) return pa < pb;
  }
  return bytes_less(a.id, b.id);
}

namespace {

// What this process last read from or wrote to a cache file, with the file's identity then. The
// list is rebuilt every 750 ms and is mostly unchanged: while the file is the one remembered, its
// order comes from memory and an equal list needs neither serialising nor comparing bytes.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = -1;
  bool operator==(const FileIdentity&) const = default;
};
struct RememberedList {
  FileIdentity file;
  std::vector<RoomSummary> rooms;
  PositionIndex index;
};

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::mutex remembered_mutex;
// Only lists whose bytes this process wrote or compared are remembered.
std::unordered_map<std::string, std::shared_ptr<const RememberedList>>& remembered() {
  static std::unordered_map<std::string, std::shared_ptr<const RememberedList>> lists;
  return lists;
}

}  // namespace

std::vector<RoomSummary> snapshot_room_list(const std::filesystem::path& cache_path, std::vector<RoomSummary> rooms) {
  std::shared_ptr<const RememberedList> known;
  auto file = cache_path.empty() ? std::nullopt : identity_of(cache_path);
  if (file) {
    std::lock_guard lock(remembered_mutex);
    auto it = remembered().find(cache_path.string());
    if (it != remembered().end() && it->second->file == *file) known = it->second;
  }
  PositionIndex read_index;
  if (!known && file) {
    if (auto read = read_room_list_file(cache_path)) read_index = position_index(*read);
  }
  const PositionIndex& index = known ? known->index : read_index;
  if (rooms.size() >= 2) {
    std::stable_sort(rooms.begin(), rooms.end(),
                     [&](const RoomSummary& a, const RoomSummary& b) { return compare_rooms_by_cached_order(index, a, b); });
  }
  if (cache_path.empty()) return rooms;
  // The file still holds exactly this list: nothing to write.
  if (known && known->rooms == rooms) return rooms;
  if (write_room_list_file(cache_path, rooms)) {
    if (auto written = identity_of(cache_path)) {
      auto entry = std::make_shared<const RememberedList>(RememberedList{*written, rooms, position_index(rooms)});
      std::lock_guard lock(remembered_mutex);
      remembered()[cache_path.string()] = std::move(entry);
    }
  }
  return rooms;
}

namespace {

template <typename F>
auto on_pool(const std::shared_ptr<mx::Runtime>& runtime, F work) -> QCoro::Task<std::invoke_result_t<F&>> {
  if (runtime) co_return co_await run_blocking(*runtime, std::move(work));
  co_return work();
}

struct StoreRead {
  std::shared_ptr<const AccountSnapshot> account;
  std::vector<std::shared_ptr<const StoredRoom>> rooms;
};

}  // namespace

QCoro::Task<std::vector<RoomSummary>> read_store_rooms(mx::Client& client, std::shared_ptr<mx::Runtime> runtime, PresenceMap presence) {
  SummaryLookups lookups{&client, runtime, std::chrono::steady_clock::now() + summary_lookup_budget};
  auto stores = client.stores();
  std::string own = client.user_id();
  auto work_1 = [stores, own, presence = std::move(presence)]() mutable -> Result<StoreRead> {
    StoreRead out;
    auto account = read_account_snapshot(*stores, own, std::move(presence));
    if (!account) return fail(account.error().text());
    out.account = std::make_shared<AccountSnapshot>(std::move(*account));
    auto records = stores->state->rooms();
    if (!records) return fail(records.error().text());
    // Joined rooms first, then invitations; left, banned and knocked rooms are not listed.
    for (auto membership : {mx::store::Membership::join, mx::store::Membership::invite}) {
      for (const auto& record : *records) {
        if (record.membership != membership) continue;
        auto room = read_stored_room(*stores, record, *out.account);
        if (room) {
          out.rooms.push_back(std::make_shared<StoredRoom>(std::move(*room)));
        } else {
          // A room whose state cannot be read still gets a record, built from what is known.
          StoredRoom bare;
          bare.room_id = record.room_id;
          bare.invited = membership == mx::store::Membership::invite;
          out.rooms.push_back(std::make_shared<StoredRoom>(std::move(bare)));
        }
      }
    }
    return out;
  };
  auto read = co_await on_pool(runtime, std::move(work_1));
  std::vector<RoomSummary> summaries;
  if (!read) co_return summaries;
  summaries.reserve(read->rooms.size());
  // A window of builds: results are collected in input order while up to 16 run interleaved.
  std::deque<QCoro::Task<RoomSummary>> window;
  std::size_t next = 0;
  while (next < read->rooms.size() || !window.empty()) {
    while (next < read->rooms.size() && window.size() < summary_build_window) {
      window.push_back(build_room_summary(lookups, read->account, read->rooms[next++]));
    }
    summaries.push_back(co_await std::move(window.front()));
    window.pop_front();
  }
  co_return summaries;
}

QCoro::Task<Result<std::vector<RoomSummary>>> load_room_list_task(std::filesystem::path cache_path, mx::Client& client,
                                                                  std::shared_ptr<mx::Runtime> runtime, PresenceMap presence,
                                                                  std::chrono::milliseconds store_timeout) {
  mx::Client* c = &client;
  auto work_2 = [c, runtime, presence = std::move(presence)]() mutable {
    return read_store_rooms(*c, runtime, std::move(presence));
  };
  auto rooms = co_await within(store_timeout, std::move(work_2));
  if (!rooms) co_return fail("timed out reading rooms from the Matrix store");
  auto work_3 = [cache_path, list = std::move(*rooms)]() mutable -> Result<std::vector<RoomSummary>> {
    return snapshot_room_list(cache_path, std::move(list));
  };
  auto ordered = co_await on_pool(runtime, std::move(work_3));
  if (!ordered) co_return fail("room snapshot task failed");
  co_return std::move(*ordered);
}

std::optional<std::filesystem::path> room_list_cache_path(const std::string& account_id) {
  auto media = media_cache_dir();
  if (!media) return std::nullopt;
  return *media / account_id / room_list_file_name;
}

QCoro::Task<Result<std::vector<RoomSummary>>> load_room_list(SessionPtr session) {
  ClientPtr client = session->client.get();
  PresenceMap presence;
  {
    auto& shared = *session->inboxes.presence;
    std::lock_guard lock(shared.mutex);
    presence = shared.map;
  }
  std::filesystem::path cache_path = room_list_cache_path(session_account_id(*session)).value_or(std::filesystem::path());
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  auto work_4 = [client, runtime, cache_path, presence = std::move(presence)]() mutable {
                                       return load_room_list_task(cache_path, *client, runtime, std::move(presence));
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_list,
                                     std::move(work_4));
}

}  // namespace tovren::matrix
