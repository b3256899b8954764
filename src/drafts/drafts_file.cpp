#include "drafts/drafts_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <random>
#include <string_view>

#include "accounts/identity.h"
#include "base/files.h"
#include "drafts/test_seams.h"

namespace tovren {

namespace fs = std::filesystem;

namespace {

bool is_account_id(const std::string& id) {
  if (id.size() != 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::unexpected<Error> system_failure(int code) { return fail(std::strerror(code)); }

std::mutex disk_sync_lock;
std::function<int(int)> disk_sync_override;

// fsync, or what a test put in its place: 0 or the errno value.
int sync_to_disk(int fd) {
  std::function<int(int)> sync;
  {
    std::lock_guard held(disk_sync_lock);
    sync = disk_sync_override;
  }
  if (sync) return sync(fd);
  return ::fsync(fd) != 0 ? errno : 0;
}

Status set_mode(const fs::path& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) return system_failure(errno);
  return {};
}

// The file's bytes; none when it does not exist.
Result<std::optional<std::string>> read_whole_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return system_failure(errno);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return system_failure(code);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(bytes));
}

// A new file in `dir` named ".tmp" and 6 random characters, created exclusively, owner-only.
Result<std::pair<int, fs::path>> create_temporary_file(const fs::path& dir) {
  static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  for (int tries = 0;; ++tries) {
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) name += letters[pick(random)];
    fs::path path = dir / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return std::pair{fd, std::move(path)};
    if (errno != EEXIST || tries >= 100) return system_failure(errno);
  }
}

// Buffers the written text and hands it to the file in large chunks.
class FileWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) { buffer_.reserve(kSize); }
  Status put(std::string_view text) {
    if (buffer_.size() + text.size() > kSize) {
      if (Status flushed = flush(); !flushed) return flushed;
      if (text.size() > kSize) return write_all(text);
    }
    buffer_.append(text);
    return {};
  }
  Status flush() {
    Status written = write_all(buffer_);
    buffer_.clear();
    return written;
  }

 private:
  static constexpr std::size_t kSize = 1 << 16;
  Status write_all(std::string_view text) {
    while (!text.empty()) {
      const ssize_t put = ::write(fd_, text.data(), text.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        return system_failure(errno);
      }
      text.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
  }
  int fd_;
  std::string buffer_;
};

// The folder's entries reach the disk (a rename in it with them).
void sync_folder(const fs::path& dir) {
  if (const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    (void)sync_to_disk(folder);
    ::close(folder);
  }
}

// The order of a store's saves, read and changed only under the store's write lock: the turn of
// the newest save begun and of the newest one in place, so that a save never puts an older
// snapshot over a newer one while it brings its file to the disk outside the lock.
struct SaveTurns {
  std::uint64_t begun = 0;
  std::uint64_t placed = 0;
};

SaveTurns& save_turns(const DraftStore& store) {
  static std::mutex lock;
  static std::unordered_map<const DraftStore*, SaveTurns> turns;  // its entries never move
  std::lock_guard held(lock);
  return turns[&store];
}

// A temporary file holding a snapshot, not yet in place.
struct WrittenFile {
  int fd = -1;
  fs::path path;
};

void abandon(const WrittenFile& file) {
  ::close(file.fd);
  ::unlink(file.path.c_str());
}

// A new temporary file in `dir` holding the archive (not yet synced); on failure nothing is left.
Result<WrittenFile> write_temporary_file(const fs::path& dir, const DraftArchive& archive) {
  auto created = create_temporary_file(dir);
  if (!created) return std::unexpected(created.error());
  const WrittenFile file{created->first, created->second};
  auto failed = [&](Error error) -> Result<WrittenFile> {
    abandon(file);
    return std::unexpected(std::move(error));
  };
  if (::fchmod(file.fd, 0600) != 0) return failed(Error(std::strerror(errno)));
  FileWriter writer(file.fd);
  if (Status written = write_draft_archive(archive, [&](std::string_view text) { return writer.put(text); }); !written)
    return failed(written.error());
  if (Status flushed = writer.flush(); !flushed) return failed(flushed.error());
  return file;
}

// Puts the file in the target's place as the save of `turn`, unless a newer save is in place
// already (the file is then dropped: the newer one holds everything it did). Under the write lock.
Status place_file(const DraftStore& store, const WrittenFile& file, const fs::path& target, std::uint64_t turn) {
  SaveTurns& turns = save_turns(store);
  if (turns.placed > turn) {
    abandon(file);
    return {};
  }
  if (::rename(file.path.c_str(), target.c_str()) != 0) {
    const int code = errno;
    abandon(file);
    return std::unexpected(Error("could not save drafts", {std::strerror(code)}));
  }
  ::close(file.fd);
  turns.placed = turn;
  return {};
}

// Brings the file now in the target's place to the disk with its folder entry. A newer file put
// in place meanwhile may have had its entry synced before its contents: it is synced in turn.
Status sync_file_in_place(const DraftStore& store, const fs::path& dir, const fs::path& target) {
  for (;;) {
    std::uint64_t turn = 0;
    int opened = 0;
    const int fd = store.with_write_lock([&] {
      turn = save_turns(store).placed;
      const int got = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
      opened = errno;
      return got;
    });
    if (fd < 0) return system_failure(opened);
    const int synced = sync_to_disk(fd);
    ::close(fd);
    if (synced != 0) return system_failure(synced);
    sync_folder(dir);
    if (store.with_write_lock([&] { return save_turns(store).placed == turn; })) return {};
  }
}

// The save: the snapshot written under the write lock, in the order of the saves; the syncs to the
// disk outside it, so that a save (a send's) never waits for another one's. Without `in_place` the
// file is synced before it replaces the old one; with it, it is put in place at once.
Status save_through_temporary_file(const DraftStore& store, const std::function<void()>* in_place) {
  const fs::path& dir = store.account_dir();
  const fs::path target = dir / "drafts.json";
  std::uint64_t turn = 0;
  WrittenFile file;
  Status written = store.with_write_lock([&]() -> Status {
    turn = ++save_turns(store).begun;
    Result<WrittenFile> made = write_temporary_file(dir, snapshot_drafts(store));
    if (!made) return std::unexpected(made.error());
    file = *made;
    return in_place ? place_file(store, file, target, turn) : Status();
  });
  if (!written) return written;
  if (in_place) {
    (*in_place)();
  } else {
    if (const int code = sync_to_disk(file.fd); code != 0) {
      abandon(file);
      return system_failure(code);
    }
    if (Status placed = store.with_write_lock([&] { return place_file(store, file, target, turn); }); !placed) return placed;
  }
  return sync_file_in_place(store, dir, target);
}

}  // namespace

void set_drafts_disk_sync(std::function<int(int fd)> sync) {
  std::lock_guard held(disk_sync_lock);
  disk_sync_override = std::move(sync);
}

Result<std::shared_ptr<DraftStore>> DraftStoreRegistry::open(const std::string& account_id) {
  return open_draft_store(*this, account_id);
}

Result<std::shared_ptr<DraftStore>> open_draft_store(DraftStoreRegistry& registry, const std::string& account_id) {
  auto held = registry.lock_.try_lock_unbroken();
  if (!held) return fail("draft registry lock failed");
  if (auto found = registry.stores_.find(account_id); found != registry.stores_.end()) return found->second;
  fs::path base;
  if (registry.base_) {
    base = *registry.base_;
  } else {
    auto found = drafts_base_dir();
    if (!found) return std::unexpected(found.error());
    base = *found;
  }
  auto store = load_drafts_file(base, account_id);
  if (store) registry.stores_.emplace(account_id, *store);
  return store;
}

Result<fs::path> drafts_base_dir() {
  auto data = app_data_dir();
  if (!data) return fail("local data directory is unavailable");
  return *data / "drafts";
}

Result<std::shared_ptr<DraftStore>> load_drafts_file(const fs::path& base, const std::string& account_id) {
  if (!is_account_id(account_id)) return fail("invalid draft account identifier");
  const fs::path account_dir = base / account_id;
  // Every folder made here holds message text: owner-only from the start, the drafts folder included.
  if (Status made = create_private_directories(account_dir / "attachments"); !made) return std::unexpected(made.error());
  for (const fs::path& dir : {account_dir, account_dir / "attachments"})
    if (Status kept = set_mode(dir, 0700); !kept) return std::unexpected(kept.error());
  DraftArchive archive;
  Result<std::optional<std::string>> bytes = read_whole_file(account_dir / "drafts.json");
  if (!bytes) return std::unexpected(bytes.error().context("saved drafts could not be opened"));
  if (*bytes) {
    Result<DraftArchive> read = read_draft_archive(**bytes);
    if (!read) return std::unexpected(read.error());
    archive = std::move(*read);
  }
  for (auto& [room, entries] : archive.outbox)
    for (OutboxEntry& entry : entries)
      if (entry.sending) {
        entry.sending = false;
        entry.error = kInterruptedSendError;
      }
  return std::make_shared<DraftStore>(account_dir, std::move(archive));
}

Status save_drafts_file(const DraftStore& store) { return save_through_temporary_file(store, nullptr); }

Status save_drafts_file(const DraftStore& store, const std::function<void()>& in_place) {
  return save_through_temporary_file(store, &in_place);
}

}  // namespace tovren
