// A SQLite file layer for tests that loses what never reached the disk, as a power cut or a failing
// disk does. While it lives it is SQLite's default layer; the files whose path starts with its
// prefix are watched: each sync keeps a copy of the file as the disk would hold it. fail_disk()
// makes every later write, sync, truncation and deletion of those files fail (the data already
// written stays readable, as in the page cache of a file system turned read-only), and, once their
// connections are closed, lose_unsynced() puts every watched file back as its last sync left it
// (a file never synced goes away); the files then are on a working disk again. Files of other
// paths pass through untouched. Every connection opened while it lived must be closed before it goes.
//
//   UnsyncedLossVfs disk(dir / "alice-");
//   ... open a store under dir, commit, hand something out ...
//   disk.fail_disk();
//   ... close the store ...
//   disk.lose_unsynced();
//   ... open the store again ...
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace crypto_test {

class UnsyncedLossVfs {
 public:
  explicit UnsyncedLossVfs(std::filesystem::path prefix) : prefix_(prefix.string()) {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_.iVersion = 2;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.mxPathname = real_->mxPathname;
    vfs_.zName = "tovren-unsynced-loss";
    vfs_.pAppData = this;
    vfs_.xOpen = &open;
    vfs_.xDelete = &remove;
    vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) { return real(v)->xAccess(real(v), name, flags, out); };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* name, int n, char* out) {
      return real(v)->xFullPathname(real(v), name, n, out);
    };
    vfs_.xDlOpen = [](sqlite3_vfs* v, const char* name) { return real(v)->xDlOpen(real(v), name); };
    vfs_.xDlError = [](sqlite3_vfs* v, int n, char* out) { real(v)->xDlError(real(v), n, out); };
    vfs_.xDlSym = [](sqlite3_vfs* v, void* h, const char* sym) { return real(v)->xDlSym(real(v), h, sym); };
    vfs_.xDlClose = [](sqlite3_vfs* v, void* h) { real(v)->xDlClose(real(v), h); };
    vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) { return real(v)->xRandomness(real(v), n, out); };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) { return real(v)->xSleep(real(v), us); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* out) { return real(v)->xCurrentTime(real(v), out); };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) { return real(v)->xGetLastError(real(v), n, out); };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) { return real(v)->xCurrentTimeInt64(real(v), out); };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~UnsyncedLossVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  UnsyncedLossVfs(const UnsyncedLossVfs&) = delete;
  UnsyncedLossVfs& operator=(const UnsyncedLossVfs&) = delete;

  void fail_disk() {
    std::lock_guard held(lock_);
    failed_ = true;
  }
  // Only once the watched files are closed.
  void lose_unsynced() {
    std::lock_guard held(lock_);
    for (const auto& [path, content] : on_disk_) {
      std::error_code ec;
      if (content) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << *content;
      } else {
        std::filesystem::remove(path, ec);
      }
      std::filesystem::remove(path + "-shm", ec);  // the log's index lives in memory only
    }
    on_disk_.clear();
    failed_ = false;
  }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    UnsyncedLossVfs* owner;
    bool watched;
    std::string* path;
  };

  static sqlite3_vfs* real(sqlite3_vfs* v) { return static_cast<UnsyncedLossVfs*>(v->pAppData)->real_; }
  static File* file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* inner(sqlite3_file* f) { return file(f)->real; }
  static std::optional<std::string> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool failed(const File* f) {
    std::lock_guard held(lock_);
    return f->watched && failed_;
  }

  static int open(sqlite3_vfs* v, const char* name, sqlite3_file* out, int flags, int* out_flags) {
    auto* self = static_cast<UnsyncedLossVfs*>(v->pAppData);
    File* f = file(out);
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(out) + sizeof(File));
    f->owner = self;
    f->path = nullptr;
    f->watched = name && std::string(name).starts_with(self->prefix_);
    if (f->watched) {
      std::lock_guard held(self->lock_);
      auto [at, added] = self->on_disk_.try_emplace(name);
      // A file there before its first open counts as on the disk as it is.
      if (added) at->second = read_all(name);
      f->path = const_cast<std::string*>(&at->first);
    }
    const int rc = self->real_->xOpen(self->real_, name, f->real, flags, out_flags);
    out->pMethods = rc == SQLITE_OK ? &methods() : nullptr;
    return rc;
  }
  static int remove(sqlite3_vfs* v, const char* name, int sync_dir) {
    auto* self = static_cast<UnsyncedLossVfs*>(v->pAppData);
    const bool watched = std::string(name).starts_with(self->prefix_);
    if (watched) {
      std::lock_guard held(self->lock_);
      if (self->failed_) return SQLITE_IOERR_DELETE;
      self->on_disk_[name] = std::nullopt;
    }
    return self->real_->xDelete(self->real_, name, sync_dir);
  }

  static const sqlite3_io_methods& methods() {
    static const sqlite3_io_methods m = [] {
      sqlite3_io_methods io{};
      io.iVersion = 3;
      io.xClose = [](sqlite3_file* f) {
        int rc = inner(f)->pMethods ? inner(f)->pMethods->xClose(inner(f)) : SQLITE_OK;
        return rc;
      };
      io.xRead = [](sqlite3_file* f, void* buf, int n, sqlite3_int64 at) { return inner(f)->pMethods->xRead(inner(f), buf, n, at); };
      io.xWrite = [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
        if (file(f)->owner->failed(file(f))) return SQLITE_IOERR_WRITE;
        return inner(f)->pMethods->xWrite(inner(f), buf, n, at);
      };
      io.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
        if (file(f)->owner->failed(file(f))) return SQLITE_IOERR_TRUNCATE;
        return inner(f)->pMethods->xTruncate(inner(f), size);
      };
      io.xSync = [](sqlite3_file* f, int flags) {
        File* w = file(f);
        if (w->owner->failed(w)) return SQLITE_IOERR_FSYNC;
        const int rc = inner(f)->pMethods->xSync(inner(f), flags);
        if (rc == SQLITE_OK && w->watched) {
          std::lock_guard held(w->owner->lock_);
          w->owner->on_disk_[*w->path] = read_all(*w->path);
        }
        return rc;
      };
      io.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return inner(f)->pMethods->xFileSize(inner(f), size); };
      io.xLock = [](sqlite3_file* f, int level) { return inner(f)->pMethods->xLock(inner(f), level); };
      io.xUnlock = [](sqlite3_file* f, int level) { return inner(f)->pMethods->xUnlock(inner(f), level); };
      io.xCheckReservedLock = [](sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); };
      io.xFileControl = [](sqlite3_file* f, int op, void* arg) { return inner(f)->pMethods->xFileControl(inner(f), op, arg); };
      io.xSectorSize = [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); };
      io.xDeviceCharacteristics = [](sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); };
      io.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return inner(f)->pMethods->xShmMap(inner(f), page, size, extend, out);
      };
      io.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) { return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags); };
      io.xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
      io.xShmUnmap = [](sqlite3_file* f, int remove) { return inner(f)->pMethods->xShmUnmap(inner(f), remove); };
      io.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return inner(f)->pMethods->xFetch(inner(f), at, n, out); };
      io.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) { return inner(f)->pMethods->xUnfetch(inner(f), at, p); };
      return io;
    }();
    return m;
  }

  std::string prefix_;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::mutex lock_;
  bool failed_ = false;
  std::map<std::string, std::optional<std::string>> on_disk_;  // path -> content as the disk holds it
};

}  // namespace crypto_test
