#include "matrix/rooms/room_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_set>
#include <sstream>

#include "files.h"
#include "matrix/rooms/cache_files.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "records/record_json.h"

namespace tovren::matrix {

namespace {

// The folder holding the cache file (the account's cache folder).
Status prepare_private_folder(const std::filesystem::path& dir) { return prepare_private_cache_folder(dir, "room-list cache folder"); }

}  // namespace

std::optional<std::vector<RoomSummary>> read_room_list_file(const std::filesystem::path& path) {
  auto text = read_cache_file(path);
  if (!text || !acceptable_cache_document(*text)) return std::nullopt;
  auto list = parse_record_list<RoomSummary>(*text);
  if (!list) return std::nullopt;
  return std::move(*list);
}

namespace {
Status write_room_list_bytes(const std::filesystem::path& path, const std::string& bytes) {
  return write_cache_bytes_if_changed(path, bytes, path.parent_path(), "room-list cache folder");
}
}  // namespace

Status write_room_list_file(const std::filesystem::path& path, std::span<const RoomSummary> rooms) {
  std::string bytes;
  bytes.reserve(128);
  write_record_list(rooms, bytes);
  return write_room_list_bytes(path, bytes);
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
// The list with the bytes written for it: room i is bytes[offsets[i], offsets[i + 1] - 1).
struct RememberedList {
  FileIdentity file;
  // Shared with the next remembered list for the rooms that stay the same, so a change of one room
  // copies one summary rather than the whole list.
  std::vector<std::shared_ptr<const RoomSummary>> rooms;
  PositionIndex index;
  std::string bytes;
  std::vector<std::size_t> offsets;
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

namespace {

// The compact JSON of the list, each room's text taken from the remembered list when the room's
// summary is unchanged (serialising 1,000 rooms with their members costs far more than comparing).
std::string list_bytes(const std::vector<RoomSummary>& rooms, const RememberedList* known, std::vector<std::size_t>& offsets,
                       std::vector<std::shared_ptr<const RoomSummary>>& kept) {
  std::string bytes;
  bytes.reserve(known ? known->bytes.size() + 4096 : 4096);
  bytes += '[';
  offsets.clear();
  offsets.reserve(rooms.size() + 1);
  kept.clear();
  kept.reserve(rooms.size());
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    offsets.push_back(bytes.size());
    const std::shared_ptr<const RoomSummary>* same = nullptr;
    std::size_t at = 0;
    if (known) {
      if (auto it = known->index.find(rooms[i].id); it != known->index.end() && *known->rooms[it->second] == rooms[i]) {
        same = &known->rooms[it->second];
        at = it->second;
      }
    }
    if (same) {
      bytes.append(known->bytes, known->offsets[at], known->offsets[at + 1] - 1 - known->offsets[at]);
      kept.push_back(*same);
    } else {
      write_record(rooms[i], bytes);
      kept.push_back(std::make_shared<const RoomSummary>(rooms[i]));
    }
    bytes += ',';
  }
  offsets.push_back(bytes.size());
  if (rooms.empty()) {
    bytes += ']';
  } else {
    bytes.back() = ']';
  }
  return bytes;
}

}  // namespace

namespace {

bool same_rooms(const std::vector<std::shared_ptr<const RoomSummary>>& known, const std::vector<RoomSummary>& rooms) {
  if (known.size() != rooms.size()) return false;
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    if (!(*known[i] == rooms[i])) return false;
  }
  return true;
}

// The order compare_rooms_by_cached_order gives (stable), with each room's position looked up once
// rather than at every comparison, and the rooms moved only when they are out of order.
void order_by_position(const PositionIndex& index, std::vector<RoomSummary>& rooms) {
  constexpr std::size_t unknown = static_cast<std::size_t>(-1);
  std::vector<std::size_t> position(rooms.size(), unknown);
  if (!index.empty()) {
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      if (auto it = index.find(rooms[i].id); it != index.end()) position[i] = it->second;
    }
  }
  auto before = [&](std::size_t a, std::size_t b) {
    if (position[a] != position[b]) return position[a] < position[b];
    return bytes_less(rooms[a].id, rooms[b].id);
  };
  bool sorted = true;
  for (std::size_t i = 1; i < rooms.size() && sorted; ++i) sorted = !before(i, i - 1);
  if (sorted) return;
  std::vector<std::size_t> order(rooms.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), before);
  std::vector<RoomSummary> out;
  out.reserve(rooms.size());
  for (auto i : order) out.push_back(std::move(rooms[i]));
  rooms = std::move(out);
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
  if (rooms.size() >= 2) order_by_position(index, rooms);
  if (cache_path.empty()) return rooms;
  // The file still holds exactly this list: nothing to write.
  if (known && same_rooms(known->rooms, rooms)) return rooms;
  auto entry = std::make_shared<RememberedList>();
  std::vector<std::shared_ptr<const RoomSummary>> kept;
  entry->bytes = list_bytes(rooms, known.get(), entry->offsets, kept);
  Status written;
  if (known) {
    // The file holds the remembered bytes.
    if (known->bytes != entry->bytes) {
      written = prepare_private_folder(cache_path.parent_path());
      if (written) written = write_cache_file_atomically(cache_path, std::string_view(entry->bytes));
    }
  } else {
    written = write_room_list_bytes(cache_path, entry->bytes);
  }
  if (written) {
    if (auto now = identity_of(cache_path)) {
      entry->file = *now;
      entry->rooms = std::move(kept);
      entry->index = position_index(rooms);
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

// What the last room-list read of a store built, kept so that the next read rebuilds only the
// rooms the store's change logs name (all of them after a change of everything).
struct RoomListMemory {
  std::weak_ptr<mx::store::Stores> stores;
  std::string own_user_id;
  std::uint64_t state_seen = 0;
  std::uint64_t events_seen = 0;
  std::shared_ptr<const AccountSnapshot> account;
  // By room id, as the store lists them; shared with the next read while no room's record changes.
  std::shared_ptr<const std::map<std::string, std::shared_ptr<const mx::store::RoomRecord>>> records;
  std::unordered_map<std::string, std::shared_ptr<const RoomSummary>> stable;  // summaries that stay right until a change
};

std::mutex memory_mutex;
std::unordered_map<const mx::store::Stores*, std::shared_ptr<const RoomListMemory>>& memories() {
  static std::unordered_map<const mx::store::Stores*, std::shared_ptr<const RoomListMemory>> map;
  return map;
}

std::shared_ptr<const RoomListMemory> remembered_rooms(const std::shared_ptr<mx::store::Stores>& stores, const std::string& own) {
  std::lock_guard lock(memory_mutex);
  auto it = memories().find(stores.get());
  if (it == memories().end()) return nullptr;
  // A freed store whose address came back is not the remembered one.
  if (it->second->stores.lock() != stores || it->second->own_user_id != own) return nullptr;
  return it->second;
}

void remember_rooms(const std::shared_ptr<mx::store::Stores>& stores, std::shared_ptr<const RoomListMemory> memory) {
  std::lock_guard lock(memory_mutex);
  std::erase_if(memories(), [](const auto& entry) { return entry.second->stores.expired(); });
  auto& slot = memories()[stores.get()];
  // An older read finishing late does not replace a newer one.
  if (slot && slot->stores.lock() == stores && slot->own_user_id == memory->own_user_id &&
      (slot->state_seen > memory->state_seen || slot->events_seen > memory->events_seen)) {
    return;
  }
  slot = std::move(memory);
}

// Users whose presence differs between the two maps.
std::unordered_set<std::string> presence_changes(const PresenceMap& before, const PresenceMap& after) {
  std::unordered_set<std::string> out;
  for (const auto& [user, p] : after) {
    auto it = before.find(user);
    if (it == before.end() || it->second != p) out.insert(user);
  }
  for (const auto& [user, p] : before) {
    if (!after.contains(user)) out.insert(user);
  }
  return out;
}

bool lists_any_member(const RoomSummary& s, const std::unordered_set<std::string>& users) {
  return std::any_of(s.members.begin(), s.members.end(), [&](const MemberSummary& m) { return users.contains(m.user_id); });
}

// One listed room: its summary kept from the last read, or the stored data to build it from.
struct ListedRoom {
  std::shared_ptr<const RoomSummary> kept;
  std::shared_ptr<const StoredRoom> stored;
};

struct StoreRead {
  std::shared_ptr<const AccountSnapshot> account;
  std::vector<ListedRoom> rooms;
  std::shared_ptr<RoomListMemory> memory;  // what to remember once the builds are done
};

StoredRoom bare_room(const mx::store::RoomRecord& record) {
  StoredRoom bare;
  bare.room_id = record.room_id;
  bare.invited = record.membership == mx::store::Membership::invite;
  return bare;
}

Result<StoreRead> read_listed_rooms(const std::shared_ptr<mx::store::Stores>& stores, const std::string& own, PresenceMap presence,
                                    std::shared_ptr<const RoomListMemory> previous) {
  // The change logs first: whatever is committed after this point is seen by the next read.
  auto state_changes = stores->state->changes().since(previous ? previous->state_seen : 0);
  auto event_changes = stores->event_cache->changes().since(previous ? previous->events_seen : 0);
  const bool everything = !previous || state_changes.everything || event_changes.everything;

  StoreRead out;
  auto memory = std::make_shared<RoomListMemory>();
  memory->stores = stores;
  memory->own_user_id = own;
  memory->state_seen = state_changes.now;
  memory->events_seen = event_changes.now;

  std::unordered_set<std::string> changed_users;
  if (everything) {
    auto account = read_account_snapshot(*stores, own, std::move(presence));
    if (!account) return fail(account.error().text());
    memory->account = std::make_shared<AccountSnapshot>(std::move(*account));
    auto records = stores->state->rooms();
    if (!records) return fail(records.error().text());
    auto by_id = std::make_shared<std::map<std::string, std::shared_ptr<const mx::store::RoomRecord>>>();
    for (auto& record : *records) {
      auto id = record.room_id;
      by_id->emplace(std::move(id), std::make_shared<const mx::store::RoomRecord>(std::move(record)));
    }
    memory->records = std::move(by_id);
  } else {
    changed_users = presence_changes(previous->account->presence, presence);
    if (changed_users.empty()) {
      memory->account = previous->account;
    } else {
      auto account = std::make_shared<AccountSnapshot>(*previous->account);
      account->presence = std::move(presence);
      memory->account = std::move(account);
    }
    if (state_changes.rooms.empty()) {
      memory->records = previous->records;
    } else {
      auto by_id = std::make_shared<std::map<std::string, std::shared_ptr<const mx::store::RoomRecord>>>(*previous->records);
      for (const auto& id : state_changes.rooms) {
        auto record = stores->state->room(id);
        if (!record) return fail(record.error().text());
        if (*record) {
          (*by_id)[id] = std::make_shared<const mx::store::RoomRecord>(std::move(**record));
        } else {
          by_id->erase(id);
        }
      }
      memory->records = std::move(by_id);
    }
  }
  std::unordered_set<std::string> changed(state_changes.rooms.begin(), state_changes.rooms.end());
  changed.insert(event_changes.rooms.begin(), event_changes.rooms.end());
  out.account = memory->account;

  // Joined rooms first, then invitations; left, banned and knocked rooms are not listed.
  for (auto membership : {mx::store::Membership::join, mx::store::Membership::invite}) {
    for (const auto& [id, stored_record] : *memory->records) {
      const auto& record = *stored_record;
      if (record.membership != membership) continue;
      if (!everything && !changed.contains(id)) {
        auto kept = previous->stable.find(id);
        if (kept != previous->stable.end() && (changed_users.empty() || !lists_any_member(*kept->second, changed_users))) {
          out.rooms.push_back(ListedRoom{kept->second, nullptr});
          continue;
        }
      }
      auto room = read_stored_room(*stores, record, *out.account);
      // A room whose state cannot be read still gets a record, built from what is known.
      out.rooms.push_back(ListedRoom{nullptr, std::make_shared<StoredRoom>(room ? std::move(*room) : bare_room(record))});
    }
  }
  out.memory = std::move(memory);
  return out;
}

// The whole read inside one read transaction of each store (state first, then the event cache, the
// order the sync's writes take them in): one snapshot of both, and SQLite's file locks taken once
// for the read rather than once per query.
Result<StoreRead> read_listed_rooms_at_once(const std::shared_ptr<mx::store::Stores>& stores, const std::string& own,
                                            PresenceMap presence, std::shared_ptr<const RoomListMemory> previous) {
  std::optional<Result<StoreRead>> out;
  auto done = stores->state->read([&]() -> mx::Status {
    return stores->event_cache->read([&]() -> mx::Status {
      out = read_listed_rooms(stores, own, std::move(presence), std::move(previous));
      return {};
    });
  });
  if (!done) return fail(done.error().text());
  return std::move(*out);
}

}  // namespace

QCoro::Task<std::vector<RoomSummary>> read_store_rooms(mx::Client& client, std::shared_ptr<mx::Runtime> runtime, PresenceMap presence,
                                                       bool reuse) {
  SummaryLookups lookups{&client, runtime, std::chrono::steady_clock::now() + summary_lookup_budget};
  auto stores = client.stores();
  std::string own = client.user_id();
  auto work_1 = [stores, own, reuse, presence = std::move(presence)]() mutable -> Result<StoreRead> {
    return read_listed_rooms_at_once(stores, own, std::move(presence), reuse ? remembered_rooms(stores, own) : nullptr);
  };
  auto read = co_await on_pool(runtime, std::move(work_1));
  std::vector<RoomSummary> summaries;
  if (!read) co_return summaries;
  summaries.reserve(read->rooms.size());
  auto& memory = *read->memory;
  // A window of builds: results are collected in input order while up to 16 run interleaved.
  std::deque<QCoro::Task<BuiltRoomSummary>> window;
  std::size_t next = 0;
  std::size_t collected = 0;
  auto take_kept = [&] {
    while (collected < read->rooms.size() && read->rooms[collected].kept) {
      const auto& kept = read->rooms[collected++].kept;
      summaries.push_back(*kept);
      memory.stable.emplace(kept->id, kept);
    }
  };
  take_kept();
  while (collected < read->rooms.size()) {
    while (next < read->rooms.size() && window.size() < summary_build_window) {
      if (read->rooms[next].stored) window.push_back(build_room_summary_checked(lookups, read->account, read->rooms[next].stored));
      ++next;
    }
    auto built = co_await std::move(window.front());
    window.pop_front();
    ++collected;
    if (built.stable) memory.stable.emplace(built.summary.id, std::make_shared<const RoomSummary>(built.summary));
    summaries.push_back(std::move(built.summary));
    take_kept();
  }
  if (reuse) remember_rooms(stores, std::move(read->memory));
  co_return summaries;
}

QCoro::Task<Result<std::vector<RoomSummary>>> load_room_list_task(std::filesystem::path cache_path, mx::Client& client,
                                                                  std::shared_ptr<mx::Runtime> runtime, PresenceMap presence,
                                                                  std::chrono::milliseconds store_timeout) {
  mx::Client* c = &client;
  // The race's timer keeps its result until it fires: hand over a small holder, and take the
  // list out of it, so that each refresh's list is not held on for the whole time-out.
  using Holder = std::shared_ptr<std::vector<RoomSummary>>;
  auto work_2 = [c, runtime, presence = std::move(presence)]() mutable -> QCoro::Task<Holder> {
    auto read = read_store_rooms(*c, runtime, std::move(presence));
    auto list = co_await std::move(read);
    co_return std::make_shared<std::vector<RoomSummary>>(std::move(list));
  };
  auto rooms = co_await within(store_timeout, std::move(work_2));
  if (!rooms) co_return fail("timed out reading rooms from the Matrix store");
  auto work_3 = [cache_path, list = std::move(**rooms)]() mutable -> Result<std::vector<RoomSummary>> {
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

namespace {

// A coroutine of its own, so the runtime and the path live in its frame while it waits.
QCoro::Task<Result<std::vector<RoomSummary>>> read_cached_room_list(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path file) {
  auto work_5 = [file]() -> Result<std::vector<RoomSummary>> {
    return read_room_list_file(file).value_or(std::vector<RoomSummary>());
  };
  auto rooms = co_await on_pool(runtime, std::move(work_5));
  co_return rooms;
}

}  // namespace

QCoro::Task<std::vector<RoomSummary>> load_cached_room_list(SessionPtr session) {
  auto path = room_list_cache_path(session_account_id(*session));
  if (!path) co_return std::vector<RoomSummary>();
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  auto work = [runtime, file = *path] { return read_cached_room_list(runtime, file); };
  auto read = co_await run_matrix_task(*session->runtime, task_failed::room_list, std::move(work));
  co_return read ? std::move(*read) : std::vector<RoomSummary>();
}

}  // namespace tovren::matrix
