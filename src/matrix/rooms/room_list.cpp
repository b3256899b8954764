#include "matrix/rooms/room_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <bitset>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <sstream>

#include "base/file_pieces.h"
#include "base/files.h"
#include "matrix/rooms/cache_files.h"
#include "matrix/rooms/room_runs.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/test_seams.h"
#include "records/record_json.h"

namespace tovren::matrix {

namespace {

// The folder holding the cache file (the account's cache folder).
Status prepare_private_folder(const std::filesystem::path& dir) { return prepare_private_cache_folder(dir, "room-list cache folder"); }

}  // namespace

std::optional<std::vector<RoomSummary>> read_room_list_file(const std::filesystem::path& path) {
  auto text = read_cache_file(path);
  if (!text || !acceptable_cache_document(*text)) return std::nullopt;
  // A large list is parsed in runs of its rooms on a few threads at once (it is read at start-up,
  // before the first frame with rooms); the text is sound exactly when every run is.
  constexpr std::size_t bytes_per_thread = 512 * 1024;
  const std::size_t threads = std::clamp<std::size_t>(text->size() / bytes_per_thread, 1, 4);
  auto runs = split_cache_array(*text, threads);
  if (!runs) return std::nullopt;
  std::vector<Result<std::vector<RoomSummary>>> parsed(runs->size());
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < runs->size(); ++i) {
      auto parse = [&, i] { parsed[i] = parse_record_list<RoomSummary>((*runs)[i]); };
      try {
        helpers.emplace_back(parse);
      } catch (const std::system_error&) {
        parse();  // no thread to spare: this one parses it
      }
    }
    parsed[0] = parse_record_list<RoomSummary>((*runs)[0]);
  }
  std::vector<RoomSummary> rooms;
  for (auto& run : parsed) {
    if (!run) return std::nullopt;
    if (rooms.empty()) rooms = std::move(*run);
    else rooms.insert(rooms.end(), std::make_move_iterator(run->begin()), std::make_move_iterator(run->end()));
  }
  return rooms;
}

PositionIndex position_index(const std::vector<RoomSummary>& previous) {
  PositionIndex index;
  index.reserve(previous.size());
  for (std::size_t i = 0; i < previous.size(); ++i) index[previous[i].id] = i;
  return index;
}

PositionIndex position_index(const SharedRoomList& previous) {
  PositionIndex index;
  index.reserve(previous.size());
  for (std::size_t i = 0; i < previous.size(); ++i) index[previous[i]->id] = i;
  return index;
}

namespace {

// What this process last read from or wrote to a cache file, with the file's identity then. The
// list is rebuilt every 750 ms and is mostly unchanged: while the file is the one remembered (or a
// write of this process is still on its way to it), its order comes from memory and an equal list
// needs neither serialising nor comparing bytes.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = -1;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The bytes written for one run of a list's rooms (RoomRuns::run_size of them, fewer in the last):
// each room's compact JSON followed by a comma; room j is text[starts[j], starts[j + 1] - 1).
struct WrittenRun {
  std::string text;
  std::vector<std::size_t> starts;
};

// A list with the bytes written for it, run by run: the next write takes over the runs whose rooms
// are the same objects in the same places, so a changed room costs its run's bytes, not the list's.
struct WrittenList {
  FileIdentity file;  // the file's identity right after the write
  RoomRuns rooms;
  std::shared_ptr<const PositionIndex> index;  // shared with the next list while the order stays
  std::vector<std::shared_ptr<const WrittenRun>> runs;
};

// Per cache file: the newest ordered list (what the file holds once the queued write is done), the
// file's identity after this process last wrote or compared it, and the write waiting for the writer.
struct CacheSlot {
  RoomRuns rooms;
  PositionIndex index;
  std::optional<FileIdentity> file;
  std::uint64_t queued = 0;  // sequence of the newest write handed to the writer
  std::uint64_t done = 0;    // sequence of the newest write the writer finished (written or failed)
  std::shared_ptr<const WrittenList> written;  // the writer's: the bytes the file holds
  // The list as last handed in (the store read's order) and where each of its rooms went.
  RoomRuns last_input;
  std::vector<std::size_t> output_of;
};

PositionIndex position_index_of(const RoomRuns& rooms) {
  PositionIndex index;
  index.reserve(rooms.size());
  for (std::size_t i = 0; i < rooms.size(); ++i) index[rooms[i]->id] = i;
  return index;
}

// The compact JSON of the list's rooms, run by run: a run of the same room objects in the same
// places as in the written list is taken over whole, and within another run each room's text is
// taken from the written list when the room's summary is unchanged (serialising 1,000 rooms with
// their members costs far more than comparing). `same_bytes` tells whether the list's bytes are
// the written list's; `same_order`, whether its rooms are the written list's in the same places.
struct ListBytes {
  std::vector<std::shared_ptr<const WrittenRun>> runs;
  bool same_bytes = false;
  bool same_order = false;
};

ListBytes list_bytes(const RoomRuns& rooms, const WrittenList* known) {
  ListBytes out;
  const bool same_size = known && known->rooms.size() == rooms.size() && known->runs.size() == rooms.run_count();
  out.same_bytes = same_size;
  out.same_order = same_size;
  out.runs.reserve(rooms.run_count());
  for (std::size_t k = 0; k < rooms.run_count(); ++k) {
    if (same_size && rooms.same_run(known->rooms, k)) {
      out.runs.push_back(known->runs[k]);
      continue;
    }
    auto run = std::make_shared<WrittenRun>();
    const std::size_t from = k * RoomRuns::run_size;
    const std::size_t to = std::min(rooms.size(), from + RoomRuns::run_size);
    run->starts.reserve(to - from + 1);
    if (same_size) run->text.reserve(known->runs[k]->text.size() + 1024);
    for (std::size_t i = from; i < to; ++i) {
      const auto& room = rooms[i];
      run->starts.push_back(run->text.size());
      bool reused = false;
      if (known) {
        if (auto it = known->index->find(room->id); it != known->index->end() && same_summary(known->rooms[it->second], *room)) {
          const std::size_t at = it->second;
          const WrittenRun& from_run = *known->runs[at / RoomRuns::run_size];
          const std::size_t j = at % RoomRuns::run_size;
          run->text.append(from_run.text, from_run.starts[j], from_run.starts[j + 1] - 1 - from_run.starts[j]);
          reused = true;
        }
      }
      if (!reused) write_record(*room, run->text);
      run->text += ',';
      if (out.same_order && room->id != known->rooms[i]->id) out.same_order = false;
    }
    run->starts.push_back(run->text.size());
    if (out.same_bytes && run->text != known->runs[k]->text) out.same_bytes = false;
    out.runs.push_back(std::move(run));
  }
  return out;
}

// The file's bytes as pieces: "[", the runs (the last one's closing comma left out), "]".
std::vector<std::string_view> file_pieces(const std::vector<std::shared_ptr<const WrittenRun>>& runs) {
  std::vector<std::string_view> pieces;
  pieces.reserve(runs.size() + 2);
  pieces.emplace_back("[");
  for (const auto& run : runs) pieces.emplace_back(run->text);
  if (!runs.empty() && !pieces.back().empty()) pieces.back().remove_suffix(1);
  pieces.emplace_back("]");
  return pieces;
}

// The one writer of the room-list files: a thread that takes the newest list of each file (a list
// queued behind a newer one for the same file is skipped), so a refresh never waits for the
// serialising, the comparison with the file or the atomic replace.
class RoomListWriter {
 public:
  ~RoomListWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  std::mutex& mutex() { return mutex_; }
  CacheSlot& slot(const std::string& path) { return slots_[path]; }
  const CacheSlot* find_slot(const std::string& path) const {
    auto it = slots_.find(path);
    return it == slots_.end() ? nullptr : &it->second;
  }

  // Notes the file as the one listed last and lets go of the memory of the files listed longest
  // ago beyond `remembered_room_list_files`, and of those since removed (a list and its bytes
  // each: an account switched away from or signed out of). One not written yet stays until it
  // is; a file let go of is read again by its next list, as a new process reads it. Caller holds
  // the lock.
  void note_listed(const std::string& path) {
    std::erase(recent_, path);
    recent_.push_back(path);
    let_go(&path);
  }
  // The same without a new file: called before a list is built, so that a removed file's list and
  // bytes are not still held while the next list is made beside them. Caller holds the lock.
  void let_go_of_removed() { let_go(nullptr); }
  std::size_t remembered() {
    std::lock_guard lock(mutex_);
    return slots_.size();
  }

  // Hands the slot's current list to the writer (caller holds the lock).
  void queue(const std::string& path) {
    CacheSlot& s = slots_[path];
    s.queued = ++sequence_;
    if (std::find(pending_.begin(), pending_.end(), path) == pending_.end()) pending_.push_back(path);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }

  void wait_all() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] {
      return pending_.empty() && busy_ == 0;
    });
  }

 private:
  void let_go(const std::string* listed) {
    for (auto it = recent_.begin(); it != recent_.end();) {
      auto found = slots_.find(*it);
      const bool idle = found == slots_.end() || (found->second.queued == found->second.done && writing_ != *it);
      std::error_code ec;
      const bool wanted = recent_.size() <= remembered_room_list_files && std::filesystem::exists(*it, ec);
      if ((listed && *it == *listed) || !idle || wanted) {
        ++it;
        continue;
      }
      if (found != slots_.end()) slots_.erase(found);
      it = recent_.erase(it);
    }
  }

  void run() {
    pthread_setname_np(pthread_self(), "tovren-matrix");
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;  // stopping, with nothing left to write
      std::string path = std::move(pending_.front());
      pending_.pop_front();
      CacheSlot& s = slots_[path];
      const std::uint64_t sequence = s.queued;
      RoomRuns rooms = s.rooms;
      std::shared_ptr<const WrittenList> known = s.written;
      ++busy_;
      writing_ = path;
      lock.unlock();
      auto [written, identity] = write(path, std::move(rooms), known);
      known.reset();
      lock.lock();
      writing_.clear();
      --busy_;
      CacheSlot& after = slots_[path];
      // The list written before is let go of outside the lock, which a refresh waits for.
      std::shared_ptr<const WrittenList> before = std::exchange(after.written, std::move(written));
      after.file = identity;
      after.done = std::max(after.done, sequence);
      done_.notify_all();
      lock.unlock();
      before.reset();
      lock.lock();
    }
  }

  // Writes the list unless the file already holds its bytes; the file's identity afterwards
  // (nothing after a failed write, so the next refresh reads the file again).
  static std::pair<std::shared_ptr<const WrittenList>, std::optional<FileIdentity>> write(
      const std::string& file, RoomRuns rooms, std::shared_ptr<const WrittenList> known) {
    const std::filesystem::path path(file);
    // The remembered bytes count only while the file is the one they were written to.
    if (known && identity_of(path) != known->file) known.reset();
    auto entry = std::make_shared<WrittenList>();
    ListBytes bytes = list_bytes(rooms, known.get());
    const std::vector<std::string_view> pieces = file_pieces(bytes.runs);
    Status written;
    if (known) {
      if (!bytes.same_bytes) {
        written = prepare_private_folder(path.parent_path());
        if (written) written = write_cache_file_atomically(path, std::span<const std::string_view>(pieces));
      }
    } else {
      written = write_cache_bytes_if_changed(path, std::span<const std::string_view>(pieces), path.parent_path(), "room-list cache folder");
    }
    if (!written) return {nullptr, std::nullopt};
    auto now = identity_of(path);
    if (!now) return {nullptr, std::nullopt};
    entry->file = *now;
    entry->index = known && bytes.same_order ? known->index : std::make_shared<const PositionIndex>(position_index_of(rooms));
    entry->rooms = std::move(rooms);
    entry->runs = std::move(bytes.runs);
    return {std::move(entry), now};
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::unordered_map<std::string, CacheSlot> slots_;
  std::vector<std::string> recent_;  // the files listed, the one listed last at the end
  std::string writing_;              // the file the writer is writing now, if any
  std::deque<std::string> pending_;
  std::uint64_t sequence_ = 0;
  int busy_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

RoomListWriter& writer() {
  static RoomListWriter instance;
  return instance;
}

bool same_rooms(const RoomRuns& known, const SharedRoomList& rooms) {
  if (known.size() != rooms.size()) return false;
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    if (!same_summary(known[i], *rooms[i])) return false;
  }
  return true;
}

// The rooms in their cached order (stable): known rooms by position, unknown ones after them, ties by
// room id bytes. Each room's position is looked up once rather than at every comparison, and the
// rooms move only when they are out of order.
std::vector<std::size_t> order_by_position(const PositionIndex& index, SharedRoomList& rooms) {
  constexpr std::size_t unknown = static_cast<std::size_t>(-1);
  std::vector<std::size_t> position(rooms.size(), unknown);
  if (!index.empty()) {
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      if (auto it = index.find(rooms[i]->id); it != index.end()) position[i] = it->second;
    }
  }
  auto before = [&](std::size_t a, std::size_t b) {
    if (position[a] != position[b]) return position[a] < position[b];
    return bytes_less(rooms[a]->id, rooms[b]->id);
  };
  std::vector<std::size_t> order(rooms.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  bool sorted = true;
  for (std::size_t i = 1; i < rooms.size() && sorted; ++i) sorted = !before(i, i - 1);
  if (sorted) return order;
  std::stable_sort(order.begin(), order.end(), before);
  SharedRoomList out;
  out.reserve(rooms.size());
  for (auto i : order) out.push_back(std::move(rooms[i]));
  rooms = std::move(out);
  std::vector<std::size_t> output_of(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) output_of[order[k]] = k;
  return output_of;
}

// Whether `rooms` holds the rooms of the slot's last input in the same places (some of them other
// objects, whose places go to `replaced`), found without a look-up per room.
bool same_places_as_last(const CacheSlot& slot, const RoomRuns& rooms, std::vector<std::size_t>& replaced) {
  if (rooms.size() != slot.last_input.size() || slot.output_of.size() != rooms.size() || slot.rooms.size() != rooms.size())
    return false;
  for (std::size_t k = 0; k < rooms.run_count(); ++k) {
    if (rooms.same_run(slot.last_input, k)) continue;  // the same objects, none compared
    const std::size_t end = std::min(rooms.size(), (k + 1) * RoomRuns::run_size);
    for (std::size_t i = k * RoomRuns::run_size; i < end; ++i) {
      if (rooms[i] == slot.last_input[i]) continue;
      if (rooms[i]->id != slot.last_input[i]->id) return false;
      replaced.push_back(i);
    }
  }
  return true;
}

// A cache file's order read ahead of the snapshot that needs it, with the file's identity then.
struct FileOrder {
  FileIdentity file;
  PositionIndex index;
};

// The lists of cache files removed since (an account signed out of) are let go of.
void let_go_of_removed_room_list_files() {
  RoomListWriter& w = writer();
  std::lock_guard lock(w.mutex());
  w.let_go_of_removed();
}

// Whether this process knows the file's order without reading it (see snapshot()).
bool writer_knows_file(const std::filesystem::path& cache_path) {
  const auto file = identity_of(cache_path);
  RoomListWriter& w = writer();
  std::lock_guard lock(w.mutex());
  const CacheSlot* slot = w.find_slot(cache_path.string());
  return slot && (slot->queued > slot->done || (file && slot->file == file));
}

// The file's order, when the file stayed the same while it was read. Blocking file work.
std::optional<FileOrder> read_file_order(const std::filesystem::path& cache_path) {
  const auto before = identity_of(cache_path);
  if (!before) return std::nullopt;
  auto read = read_room_list_file(cache_path);
  if (identity_of(cache_path) != before) return std::nullopt;
  return FileOrder{*before, read ? position_index(*read) : PositionIndex()};
}

SharedRoomList snapshot(const std::filesystem::path& cache_path, RoomRuns runs,
                        const std::optional<FileOrder>& read_ahead = std::nullopt) {
  if (cache_path.empty()) {
    SharedRoomList rooms = runs.flat();
    if (rooms.size() >= 2) order_by_position({}, rooms);
    return rooms;
  }
  const std::string key = cache_path.string();
  RoomListWriter& w = writer();
  const auto file = identity_of(cache_path);
  std::unique_lock lock(w.mutex());
  w.note_listed(key);
  CacheSlot& slot = w.slot(key);
  // The memory holds the file's order while the file is the one this process last wrote or read,
  // or while its write is still queued.
  const bool known = slot.queued > slot.done || (file && slot.file == file);
  SharedRoomList rooms;
  std::vector<std::size_t> output_of;
  if (known) {
    // A refresh mostly brings the same rooms in the same places: the slot's lists take the few
    // replaced ones in place, and only a changed summary queues a write.
    std::vector<std::size_t> replaced;
    if (same_places_as_last(slot, runs, replaced)) {
      bool changed = false;
      for (std::size_t i : replaced) {
        const std::size_t at = slot.output_of[i];
        if (!(*slot.rooms[at] == *runs[i])) changed = true;
        slot.rooms.set(at, runs[i]);
      }
      slot.last_input = std::move(runs);
      if (changed) w.queue(key);
      return RoomRuns::flat_sharing(std::make_shared<const RoomRuns>(slot.rooms));
    }
    rooms = runs.flat();
    output_of = order_by_position(slot.index, rooms);
    if (same_rooms(slot.rooms, rooms)) {
      slot.last_input = std::move(runs);
      slot.output_of = std::move(output_of);
      return rooms;
    }
  } else {
    rooms = runs.flat();
    lock.unlock();
    PositionIndex read_index;
    if (file && read_ahead && read_ahead->file == *file) {
      read_index = read_ahead->index;  // the file is still the one read ahead
    } else if (file) {
      if (auto read = read_room_list_file(cache_path)) read_index = position_index(*read);
    }
    output_of = order_by_position(read_index, rooms);
    lock.lock();
  }
  CacheSlot& s = w.slot(key);
  s.index = position_index(rooms);
  s.rooms = RoomRuns(rooms);
  s.last_input = std::move(runs);
  s.output_of = std::move(output_of);
  w.queue(key);
  return rooms;
}

}  // namespace

SharedRoomList snapshot_shared_room_list(const std::filesystem::path& cache_path, SharedRoomList rooms) {
  return snapshot(cache_path, RoomRuns(rooms));
}

void wait_for_room_list_writes() { writer().wait_all(); }

std::size_t room_list_files_remembered() { return writer().remembered(); }

namespace {

template <typename F>
auto on_pool(const std::shared_ptr<mx::Runtime>& runtime, F work) -> QCoro::Task<std::invoke_result_t<F&>> {
  if (runtime) co_return co_await run_blocking(*runtime, std::move(work));
  co_return work();
}

// Values by room id, split into shards that the next read shares until one of their rooms changes:
// a change copies one shard, not the whole map (a refresh's cost follows what changed). A copy
// shares every shard; the map copied from is not changed afterwards (it is a read's memory).
template <typename V>
class ShardedRooms {
 public:
  static constexpr std::size_t shard_count = 256;

  ShardedRooms() = default;
  ShardedRooms(const ShardedRooms& other) : shards_(other.shards_) {}
  ShardedRooms& operator=(const ShardedRooms& other) {
    shards_ = other.shards_;
    owned_.reset();
    return *this;
  }

  const V* find(const std::string& id) const {
    const auto& shard = shards_[shard_of(id)];
    if (!shard) return nullptr;
    auto it = shard->find(id);
    return it == shard->end() ? nullptr : &it->second;
  }
  void set(const std::string& id, V value) { writable(shard_of(id))[id] = std::move(value); }
  void erase(const std::string& id) {
    const std::size_t at = shard_of(id);
    if (shards_[at] && shards_[at]->contains(id)) writable(at).erase(id);
  }
  // Every entry, shard by shard.
  template <typename F>
  void for_each(F f) const {
    for (const auto& shard : shards_)
      if (shard)
        for (const auto& [id, value] : *shard) f(id, value);
  }

 private:
  using Shard = std::map<std::string, V>;
  static std::size_t shard_of(const std::string& id) { return std::hash<std::string>{}(id) % shard_count; }
  Shard& writable(std::size_t at) {
    if (!owned_[at]) {
      shards_[at] = shards_[at] ? std::make_shared<Shard>(*shards_[at]) : std::make_shared<Shard>();
      owned_[at] = true;
    }
    return *shards_[at];
  }

  std::array<std::shared_ptr<Shard>, shard_count> shards_;
  std::bitset<shard_count> owned_;  // the shards this map made itself, which no other map shares
};

// What the last room-list read of a store built, kept so that the next read rebuilds only the
// rooms the store's change logs name (all of them after a change of everything).
struct RoomListMemory {
  std::weak_ptr<mx::store::Stores> stores;
  std::string own_user_id;
  std::uint64_t state_seen = 0;
  std::uint64_t events_seen = 0;
  std::shared_ptr<const AccountSnapshot> account;
  // By room id, as the store lists them; shared with the next read while no room's record changes.
  ShardedRooms<std::shared_ptr<const mx::store::RoomRecord>> records;
  ShardedRooms<std::shared_ptr<const RoomSummary>> stable;  // summaries that stay right until a change
  // The read's list in its order, and each room's place in it (shared while the listed rooms stay).
  std::shared_ptr<const RoomRuns> listed;
  std::shared_ptr<const std::unordered_map<std::string, std::size_t>> listed_at;
  std::vector<std::size_t> unstable_at;  // the places of the summaries that are rebuilt at every read
};

std::mutex memory_mutex;
std::unordered_map<const mx::store::Stores*, std::shared_ptr<const RoomListMemory>>& memories() {
  static std::unordered_map<const mx::store::Stores*, std::shared_ptr<const RoomListMemory>> map;
  return map;
}

std::shared_ptr<const RoomListMemory> remembered_rooms(const std::shared_ptr<mx::store::Stores>& stores, const std::string& own) {
  std::lock_guard lock(memory_mutex);
  // The lists of stores freed since are let go of before this read builds its own.
  std::erase_if(memories(), [](const auto& entry) { return entry.second->stores.expired(); });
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

// One listed room: its summary kept from the last read, or the stored data to build it from
// (read with its state still sealed, until open_listed_rooms opens it, and builds it there when
// the store alone tells everything).
struct ListedRoom {
  std::shared_ptr<const RoomSummary> kept;
  std::shared_ptr<const StoredRoom> stored;
  std::shared_ptr<SealedStoredRoom> sealed;
  std::optional<BuiltRoomSummary> built;
};

struct StoreRead {
  std::shared_ptr<const AccountSnapshot> account;
  std::vector<ListedRoom> rooms;
  std::shared_ptr<RoomListMemory> memory;  // what to remember once the builds are done
  bool same_listing = false;               // the previous read's rooms in its order, some rebuilt
  // With `same_listing`, in place of `rooms`: the previous read's list and the places rebuilt.
  std::shared_ptr<const RoomRuns> previous_list;
  std::vector<std::pair<std::size_t, std::shared_ptr<const StoredRoom>>> rebuilt;
};

bool listed_membership(mx::store::Membership m) { return m == mx::store::Membership::join || m == mx::store::Membership::invite; }

StoredRoom bare_room(const std::string& room_id, bool invited) {
  StoredRoom bare;
  bare.room_id = room_id;
  bare.invited = invited;
  return bare;
}

// A room to build: its stored data as read, the state left sealed. A room whose state cannot be
// read still gets a record, built from what is known.
ListedRoom listed_room(mx::store::Stores& stores, const mx::store::RoomRecord& record, const AccountSnapshot& account) {
  auto room = read_sealed_stored_room(stores, record, account);
  if (!room) return ListedRoom{nullptr, std::make_shared<StoredRoom>(bare_room(record.room_id, record.membership == mx::store::Membership::invite))};
  return ListedRoom{nullptr, nullptr, std::make_shared<SealedStoredRoom>(std::move(*room))};
}

// Opens the state of the rooms read sealed, and builds those that need no homeserver, on the
// pool's threads at once when there is a pool: decrypting, parsing and building are most of a
// cold read, and need no database.
void open_listed_rooms(std::vector<ListedRoom>& rooms, const AccountSnapshot& account, const mx::store::StateStore& state,
                       mx::Runtime* runtime) {
  std::vector<ListedRoom*> sealed;
  for (auto& room : rooms) {
    if (room.sealed) sealed.push_back(&room);
  }
  auto open = [&state, &account](ListedRoom* room) {
    const std::string id = room->sealed->room.room_id;
    const bool invited = room->sealed->room.invited;
    auto opened = open_stored_room(state, std::move(*room->sealed));
    room->stored = std::make_shared<StoredRoom>(opened ? std::move(*opened) : bare_room(id, invited));
    room->sealed.reset();
    room->built = build_room_summary_from_store(account, *room->stored);
    // A built room's stored data is not needed again: freed here, beside the other opens, rather
    // than one room after another when the read ends.
    if (room->built) room->stored.reset();
  };
  if (!runtime || sealed.size() < 2) {
    for (ListedRoom* room : sealed) open(room);
    return;
  }
  // One run of neighbouring rooms per pool thread (the calling one takes part).
  const std::size_t runs = std::min<std::size_t>(sealed.size(), static_cast<std::size_t>(std::max(1, runtime->pool()->maxThreadCount())));
  std::vector<std::span<ListedRoom*>> slices;
  for (std::size_t i = 0; i < runs; ++i) {
    const std::size_t from = sealed.size() * i / runs;
    const std::size_t to = sealed.size() * (i + 1) / runs;
    slices.emplace_back(sealed.data() + from, to - from);
  }
  const std::string name = runtime->thread_name();
  QtConcurrent::blockingMap(runtime->pool(), slices, [&](std::span<ListedRoom*> slice) {
    mx::detail::set_current_thread_name(name);
    for (ListedRoom* room : slice) open(room);
  });
}

// Reads the rooms' stored data, in the order given. Many rooms are read on connections of their
// own that only read, one run of neighbouring rooms each, so that the store's pages are read and
// copied on several threads rather than on one. The caller holds the stores' read scope, which keeps
// every write out until the readers are done: each reader's snapshot is the scope's own. A few rooms,
// or readers that do not open, are read on the stores' own connection.
constexpr std::size_t split_read_min_rooms = 64;
constexpr std::size_t max_store_readers = 4;

std::vector<ListedRoom> read_rooms(mx::store::Stores& stores, const std::vector<const mx::store::RoomRecord*>& records,
                                   const AccountSnapshot& account, mx::Runtime* runtime) {
  std::vector<ListedRoom> out(records.size());
  const std::size_t threads = runtime ? static_cast<std::size_t>(std::max(1, runtime->pool()->maxThreadCount())) : 1;
  const std::size_t wanted = std::min({max_store_readers, threads, records.size() / (split_read_min_rooms / 2)});
  std::vector<std::unique_ptr<mx::store::Stores>> readers;
  if (records.size() >= split_read_min_rooms && wanted >= 2) {
    for (std::size_t i = 0; i < wanted; ++i) {
      auto reader = stores.reader();
      if (!reader) break;
      readers.push_back(std::move(*reader));
    }
  }
  if (readers.size() < 2) {
    for (std::size_t i = 0; i < records.size(); ++i) out[i] = listed_room(stores, *records[i], account);
    return out;
  }
  struct Run {
    mx::store::Stores* reader;
    std::size_t from;
    std::size_t to;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < readers.size(); ++i) {
    runs.push_back(Run{readers[i].get(), records.size() * i / readers.size(), records.size() * (i + 1) / readers.size()});
  }
  const std::string name = runtime->thread_name();
  QtConcurrent::blockingMap(runtime->pool(), runs, [&](Run& run) {
    mx::detail::set_current_thread_name(name);
    // Both stores' transactions, in the order the sync's writes take them. Read only: a room whose
    // read fails is left as listed_room gave it.
    (void)run.reader->state->read([&]() -> mx::Status {
      return run.reader->event_cache->read([&]() -> mx::Status {
        for (std::size_t i = run.from; i < run.to; ++i) out[i] = listed_room(*run.reader, *records[i], account);
        return {};
      });
    });
    // A reader whose transaction did not begin read nothing: its rooms get records built from what is known.
    for (std::size_t i = run.from; i < run.to; ++i) {
      if (!out[i].stored && !out[i].sealed) {
        out[i] = ListedRoom{nullptr, std::make_shared<StoredRoom>(bare_room(records[i]->room_id, records[i]->membership == mx::store::Membership::invite))};
      }
    }
  });
  return out;
}

Result<StoreRead> read_listed_rooms(const std::shared_ptr<mx::store::Stores>& stores, const std::string& own, PresenceMap presence,
                                    std::shared_ptr<const RoomListMemory> previous, mx::Runtime* runtime,
                                    const std::vector<std::string>& also_changed = {},
                                    mx::RoomEncryptionMemory* encryption_memory = nullptr) {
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
    // The counts kept go on with the account: each tells itself whether it still holds.
    account->unread_counts = previous ? previous->account->unread_counts : std::make_shared<UnreadCountsCache>();
    // Read with the whole list only: a room loses its encryption event from the stored state only
    // with the stores (a cache clear) or their damage, not between two reads of a session.
    if (encryption_memory) {
      if (auto seen = encryption_memory->encrypted_rooms()) {
        account->rooms_seen_encrypted = std::make_shared<const std::unordered_set<std::string>>(seen->begin(), seen->end());
      }
    }
    memory->account = std::make_shared<AccountSnapshot>(std::move(*account));
    auto records = stores->state->rooms();
    if (!records) return fail(records.error().text());
    for (auto& record : *records) {
      auto id = record.room_id;
      memory->records.set(id, std::make_shared<const mx::store::RoomRecord>(std::move(record)));
    }
  } else {
    changed_users = presence_changes(previous->account->presence, presence);
    if (changed_users.empty()) {
      memory->account = previous->account;
    } else {
      auto account = std::make_shared<AccountSnapshot>(*previous->account);
      account->presence = std::move(presence);
      memory->account = std::move(account);
    }
    memory->records = previous->records;
    for (const auto& id : state_changes.rooms) {
      auto record = stores->state->room(id);
      if (!record) return fail(record.error().text());
      if (*record) {
        memory->records.set(id, std::make_shared<const mx::store::RoomRecord>(std::move(**record)));
      } else {
        memory->records.erase(id);
      }
    }
    // The kept summaries go on; a changed room's is rebuilt (and kept again when it may be).
    memory->stable = previous->stable;
  }
  std::unordered_set<std::string> changed(state_changes.rooms.begin(), state_changes.rooms.end());
  changed.insert(event_changes.rooms.begin(), event_changes.rooms.end());
  // Rooms the caller knows changed, though another read may have seen their changes first.
  changed.insert(also_changed.begin(), also_changed.end());
  if (!everything)
    for (const auto& id : changed) memory->stable.erase(id);
  out.account = memory->account;

  // The same rooms listed as before, with the same memberships: the previous list, with the changed
  // rooms rebuilt in their places, and no walk over every room.
  if (!everything && changed_users.empty() && previous->listed_at && previous->listed &&
      previous->listed->size() == previous->listed_at->size()) {
    std::vector<std::pair<std::size_t, std::shared_ptr<const mx::store::RoomRecord>>> rebuilt;
    bool same = true;
    for (const auto& id : changed) {
      const auto* now = memory->records.find(id);
      const auto* before = previous->records.find(id);
      const bool listed_now = now && listed_membership((*now)->membership);
      const bool listed_before = before && listed_membership((*before)->membership);
      if (listed_now != listed_before || (listed_now && (*now)->membership != (*before)->membership)) {
        same = false;
        break;
      }
      if (listed_now) rebuilt.emplace_back(previous->listed_at->at(id), *now);
    }
    for (std::size_t at : previous->unstable_at) {
      if (!same || at >= previous->listed->size()) break;
      const std::string& id = (*previous->listed)[at]->id;
      if (changed.contains(id)) continue;
      if (const auto* record = memory->records.find(id)) rebuilt.emplace_back(at, *record);
    }
    if (same) {
      // Only the rebuilt places are handed on; the list itself is taken over once, by the builds' step.
      out.previous_list = previous->listed;
      out.rebuilt.reserve(rebuilt.size());
      for (const auto& [at, record] : rebuilt) {
        auto room = read_stored_room(*stores, *record, *out.account);
        out.rebuilt.emplace_back(at, std::make_shared<StoredRoom>(room ? std::move(*room)
                                                                       : bare_room(record->room_id, record->membership == mx::store::Membership::invite)));
      }
      memory->listed_at = previous->listed_at;
      out.same_listing = true;
      out.memory = std::move(memory);
      return out;
    }
  }

  // Joined rooms first, then invitations; left, banned and knocked rooms are not listed.
  std::vector<const mx::store::RoomRecord*> to_read;
  std::vector<std::size_t> read_at;
  for (auto membership : {mx::store::Membership::join, mx::store::Membership::invite}) {
    memory->records.for_each([&](const std::string& id, const std::shared_ptr<const mx::store::RoomRecord>& stored_record) {
      const auto& record = *stored_record;
      if (record.membership != membership) return;
      if (!everything && !changed.contains(id)) {
        const auto* kept = memory->stable.find(id);
        if (kept && (changed_users.empty() || !lists_any_member(**kept, changed_users))) {
          out.rooms.push_back(ListedRoom{*kept, nullptr});
          return;
        }
      }
      read_at.push_back(out.rooms.size());
      out.rooms.emplace_back();
      to_read.push_back(&record);
    });
  }
  auto read = read_rooms(*stores, to_read, *out.account, runtime);
  for (std::size_t i = 0; i < read.size(); ++i) out.rooms[read_at[i]] = std::move(read[i]);
  out.memory = std::move(memory);
  return out;
}

// The whole read inside one read transaction of each store (state first, then the event cache, the
// order the sync's writes take them in): one snapshot of both, and SQLite's file locks taken once
// for the read rather than once per query.
Result<StoreRead> read_listed_rooms_at_once(const std::shared_ptr<mx::store::Stores>& stores, const std::string& own,
                                            PresenceMap presence, std::shared_ptr<const RoomListMemory> previous, mx::Runtime* runtime,
                                            const std::vector<std::string>& also_changed = {},
                                            mx::RoomEncryptionMemory* encryption_memory = nullptr) {
  std::optional<Result<StoreRead>> out;
  auto done = stores->state->read([&]() -> mx::Status {
    return stores->event_cache->read([&]() -> mx::Status {
      out = read_listed_rooms(stores, own, std::move(presence), std::move(previous), runtime, also_changed, encryption_memory);
      return {};
    });
  });
  if (!done) return fail(done.error().text());
  return std::move(*out);
}

QCoro::Task<BuiltRoomSummary> built_summary(BuiltRoomSummary built) { co_return built; }

}  // namespace

namespace {

// A read of the list, or with `changes_only` the rooms it rebuilt alone (nothing when the listing
// changed, and then nothing is remembered: the next read of the whole list starts where this one did).
struct StoreRooms {
  SharedRoomList rooms;
  bool changes_only = false;
  // A read of the whole list: the list as the memory keeps it (`rooms` may then be left empty).
  std::shared_ptr<const RoomRuns> listed;

  RoomRuns whole_list() const { return listed ? *listed : RoomRuns(rooms); }
  SharedRoomList take_whole_list() { return listed && rooms.size() != listed->size() ? listed->flat() : std::move(rooms); }
};

QCoro::Task<std::optional<StoreRooms>> read_store_rooms_as(mx::Client& client, std::shared_ptr<mx::Runtime> runtime,
                                                           PresenceMap presence, bool reuse, bool changes_only,
                                                           std::vector<std::string> also_changed = {}) {
  SummaryLookups lookups{&client, runtime, std::chrono::steady_clock::now() + summary_lookup_budget};
  auto stores = client.stores();
  std::string own = client.user_id();
  auto read_rooms = [stores, own, reuse, runtime, presence = std::move(presence), also = std::move(also_changed),
                     memory = client.encryption_memory()]() mutable -> Result<StoreRead> {
    auto read = read_listed_rooms_at_once(stores, own, std::move(presence), reuse ? remembered_rooms(stores, own) : nullptr, runtime.get(),
                                          also, memory);
    // Outside the read transaction: the store is free for the sync's writes meanwhile.
    if (read) open_listed_rooms(read->rooms, *read->account, *stores->state, runtime.get());
    return read;
  };
  auto read = co_await on_pool(runtime, std::move(read_rooms));
  SharedRoomList summaries;
  if (!read) co_return changes_only ? std::nullopt : std::optional(StoreRooms{});
  if (changes_only && !read->same_listing) co_return std::nullopt;
  if (read->same_listing) {
    // The previous list with the rebuilt places replaced: the work follows the changed rooms.
    auto& memory = *read->memory;
    // One copy of the list, which the memory keeps; a read of the changed rooms hands on only them.
    auto listed = read->rebuilt.empty() ? nullptr : std::make_shared<RoomRuns>(*read->previous_list);
    SharedRoomList rebuilt_rooms;
    std::deque<std::pair<std::size_t, QCoro::Task<BuiltRoomSummary>>> builds;
    std::size_t started = 0;
    while (started < read->rebuilt.size() || !builds.empty()) {
      while (started < read->rebuilt.size() && builds.size() < summary_build_window) {
        auto& [at, stored] = read->rebuilt[started++];
        builds.emplace_back(at, build_room_summary(lookups, read->account, stored));
      }
      const std::size_t at = builds.front().first;
      auto built = co_await std::move(builds.front().second);
      builds.pop_front();
      if (!built.stable) memory.unstable_at.push_back(at);
      auto summary = std::make_shared<const RoomSummary>(std::move(built.summary));
      if (built.stable) {
        memory.stable.set(summary->id, summary);
      } else {
        memory.stable.erase(summary->id);
      }
      if (changes_only) rebuilt_rooms.push_back(summary);
      listed->set(at, std::move(summary));
    }
    memory.listed = listed ? std::shared_ptr<const RoomRuns>(std::move(listed)) : read->previous_list;
    auto whole = memory.listed;
    if (reuse) remember_rooms(stores, std::move(read->memory));
    if (changes_only) co_return StoreRooms{std::move(rebuilt_rooms), true};
    co_return StoreRooms{{}, false, std::move(whole)};
  }
  summaries.reserve(read->rooms.size());
  auto& memory = *read->memory;
  // A window of builds: results are collected in input order while up to 16 run interleaved. A
  // kept summary is handed on as the same object, so that the next steps see it unchanged.
  std::deque<QCoro::Task<BuiltRoomSummary>> window;
  std::size_t next = 0;
  std::size_t collected = 0;
  auto take_kept = [&] {
    while (collected < read->rooms.size() && read->rooms[collected].kept) {
      summaries.push_back(std::move(read->rooms[collected++].kept));
    }
  };
  take_kept();
  while (collected < read->rooms.size()) {
    while (next < read->rooms.size() && window.size() < summary_build_window) {
      auto& room = read->rooms[next];
      if (room.built) {
        window.push_back(built_summary(std::move(*room.built)));
      } else if (room.stored) {
        window.push_back(build_room_summary(lookups, read->account, room.stored));
      }
      ++next;
    }
    auto built = co_await std::move(window.front());
    window.pop_front();
    ++collected;
    if (!built.stable) memory.unstable_at.push_back(summaries.size());
    auto summary = std::make_shared<const RoomSummary>(std::move(built.summary));
    if (built.stable) {
      memory.stable.set(summary->id, summary);
    } else {
      memory.stable.erase(summary->id);
    }
    summaries.push_back(std::move(summary));
    take_kept();
  }
  memory.listed = std::make_shared<const RoomRuns>(summaries);
  {
    auto at = std::make_shared<std::unordered_map<std::string, std::size_t>>();
    at->reserve(summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) at->emplace(summaries[i]->id, i);
    memory.listed_at = std::move(at);
  }
  auto whole = memory.listed;
  if (reuse) remember_rooms(stores, std::move(read->memory));
  co_return StoreRooms{std::move(summaries), false, std::move(whole)};
}

}  // namespace

QCoro::Task<std::vector<RoomSummary>> read_store_rooms_afresh(mx::Client& client, std::shared_ptr<mx::Runtime> runtime,
                                                               PresenceMap presence) {
  auto read = read_store_rooms_as(client, std::move(runtime), std::move(presence), false, false);
  std::optional<StoreRooms> rooms = co_await std::move(read);
  co_return rooms ? copy_rooms(rooms->take_whole_list()) : std::vector<RoomSummary>();
}

QCoro::Task<std::optional<SharedRoomList>> read_changed_store_rooms(mx::Client& client, std::shared_ptr<mx::Runtime> runtime,
                                                                    PresenceMap presence, std::vector<std::string> named) {
  auto read = read_store_rooms_as(client, std::move(runtime), std::move(presence), true, true, std::move(named));
  std::optional<StoreRooms> rooms = co_await std::move(read);
  if (!rooms) co_return std::nullopt;
  co_return std::move(rooms->rooms);
}

QCoro::Task<Result<SharedRoomList>> load_room_list_task(std::filesystem::path cache_path, mx::Client& client,
                                                        std::shared_ptr<mx::Runtime> runtime, PresenceMap presence,
                                                        std::chrono::milliseconds store_timeout) {
  mx::Client* c = &client;
  if (!cache_path.empty()) let_go_of_removed_room_list_files();
  // A file this process has not seen yet (the first list) is read for its order beside the store
  // read rather than after it.
  std::optional<QCoro::Task<Result<std::optional<FileOrder>>>> read_ahead;
  if (runtime && !cache_path.empty() && !writer_knows_file(cache_path)) {
    read_ahead.emplace(on_pool(runtime, [cache_path]() -> Result<std::optional<FileOrder>> { return read_file_order(cache_path); }));
  }
  // The race's timer keeps its result until it fires: hand over a small holder, and take the
  // list out of it, so that each refresh's list is not held on for the whole time-out.
  using Holder = std::shared_ptr<RoomRuns>;
  auto read_shared_rooms = [c, runtime, presence = std::move(presence)]() mutable -> QCoro::Task<Holder> {
    auto read = read_store_rooms_as(*c, runtime, std::move(presence), true, false);
    std::optional<StoreRooms> list = co_await std::move(read);
    co_return std::make_shared<RoomRuns>(list ? list->whole_list() : RoomRuns());
  };
  auto rooms = co_await within(store_timeout, std::move(read_shared_rooms));
  std::optional<FileOrder> order;
  if (read_ahead) {
    if (auto read = co_await std::move(*read_ahead)) order = std::move(*read);
  }
  if (!rooms) co_return fail("timed out reading rooms from the Matrix store");
  // The ordering may read the file (the first time): on the pool. Its write is left to the writer.
  auto write_list_snapshot = [cache_path, list = std::move(**rooms), order = std::move(order)]() mutable -> Result<SharedRoomList> {
    return snapshot(cache_path, std::move(list), order);
  };
  auto ordered = co_await on_pool(runtime, std::move(write_list_snapshot));
  if (!ordered) co_return fail("room snapshot task failed");
  co_return std::move(*ordered);
}

std::optional<std::filesystem::path> room_list_cache_path(const std::string& account_id) {
  auto media = media_cache_dir();
  if (!media) return std::nullopt;
  return *media / account_id / room_list_file_name;
}

QCoro::Task<Result<SharedRoomList>> load_shared_room_list(SessionPtr session) {
  ClientPtr client = session->client.get();
  PresenceMap presence;
  {
    auto& shared = *session->inboxes.presence;
    std::lock_guard lock(shared.mutex);
    presence = shared.map;
  }
  std::filesystem::path cache_path = room_list_cache_path(session_account_id(*session)).value_or(std::filesystem::path());
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  auto load_room_list = [client, runtime, cache_path, presence = std::move(presence)]() mutable {
                                       return load_room_list_task(cache_path, *client, runtime, std::move(presence));
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_list,
                                     std::move(load_room_list));
}

QCoro::Task<Result<std::optional<SharedRoomList>>> load_changed_rooms(SessionPtr session, std::vector<std::string> named) {
  ClientPtr client = session->client.get();
  PresenceMap presence;
  {
    auto& shared = *session->inboxes.presence;
    std::lock_guard lock(shared.mutex);
    presence = shared.map;
  }
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  auto read_changes = [client, runtime, presence = std::move(presence),
                       named = std::move(named)]() mutable -> QCoro::Task<Result<std::optional<SharedRoomList>>> {
    mx::Client* c = client.get();
    auto read_rooms = [c, runtime, presence = std::move(presence),
                       named = std::move(named)]() mutable -> QCoro::Task<std::shared_ptr<std::optional<SharedRoomList>>> {
      auto read = read_changed_store_rooms(*c, runtime, std::move(presence), std::move(named));
      auto rooms = co_await std::move(read);
      co_return std::make_shared<std::optional<SharedRoomList>>(std::move(rooms));
    };
    auto rooms = co_await within(room_list_store_timeout, std::move(read_rooms));
    if (!rooms) co_return fail("timed out reading rooms from the Matrix store");
    co_return std::move(**rooms);
  };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_list, std::move(read_changes));
}

QCoro::Task<Result<std::vector<RoomSummary>>> load_room_list(SessionPtr session) {
  auto list = co_await load_shared_room_list(std::move(session));
  if (!list) co_return std::unexpected(list.error());
  co_return copy_rooms(*list);
}

}  // namespace tovren::matrix
