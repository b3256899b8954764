#include "mx/store/gathered_log.h"

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace mx::store {
namespace {

// What one write to the log gathers at most: the most SQLite's own layer writes in one call (it
// takes only the low 17 bits of a write's size). Seven frames of 16 KiB pages at a time: a 31 MiB
// transaction's log takes the kernel some 15 ms instead of 26 ms written frame by frame.
constexpr int gather_bytes = 0x1ffff;
constexpr int frame_header_bytes = 24;
// The lock of the log's one writer, among the shared-memory locks SQLite takes on the database file.
constexpr int write_lock = 0;

sqlite3_vfs* below = nullptr;  // SQLite's own layer

struct File {
  sqlite3_file base;     // first: SQLite sees this struct as its sqlite3_file
  sqlite3_file* inner;   // the file of the layer below, in the same allocation after this struct
  // A database file: the log its connection opened, while both are open.
  File* log = nullptr;
  const char* name = nullptr;  // as SQLite gave it; the key of the open databases
  // A log file: its database (nullptr: never gathers), and what it holds back.
  File* database = nullptr;
  bool gathering = false;  // the connection holds the write lock, and has not written its commit frame
  char* gathered = nullptr;
  int gathered_bytes = 0;
  sqlite3_int64 gathered_at = 0;  // where the gathered bytes go in the file
  sqlite3_int64 commit_page_at = -1;  // where the page of the commit frame whose header came last goes
  // The commit's checksum pass, from its commit frame until the write lock goes: SQLite reads
  // back each frame from the first page it wrote twice and writes its header again. The frames are
  // read a window at a time into the gathering memory, and the headers written into the window.
  bool rewriting = false;
  // The log's size at the commit: the pass reads nothing past it. A window may hold bytes of the
  // frames before the pass's first and after the commit frame (a log begun again over an older one):
  // it writes them back as they were.
  sqlite3_int64 log_end = 0;
  sqlite3_int64 window_at = 0;
  int window_bytes = 0;
  bool window_changed = false;
};

constexpr int file_offset = (sizeof(File) + 15) / 16 * 16;

File* of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

// The databases open through this layer, by the name SQLite gave each: a log's name leads back
// to the very string its own database was opened with, one per connection.
std::mutex open_mutex;
std::unordered_map<const char*, File*>& open_databases() {
  static auto* map = new std::unordered_map<const char*, File*>();
  return *map;
}

int send_on(File* f) {
  if (f->gathered_bytes == 0) return SQLITE_OK;
  const int bytes = f->gathered_bytes;
  f->gathered_bytes = 0;
  return f->inner->pMethods->xWrite(f->inner, f->gathered, bytes, f->gathered_at);
}

int write_back(File* f) {
  if (!f->window_changed) return SQLITE_OK;
  f->window_changed = false;
  return f->inner->pMethods->xWrite(f->inner, f->gathered, f->window_bytes, f->window_at);
}

bool in_window(const File* f, sqlite3_int64 at, int n) {
  return f->window_bytes > 0 && at >= f->window_at && at + n <= f->window_at + f->window_bytes;
}

// Everything held reaches the file.
int settle(File* f) {
  const int sent = send_on(f);
  const int written = write_back(f);
  return sent != SQLITE_OK ? sent : written;
}

// The gathering memory is mapped for each transaction and unmapped at its end, so that only the
// pages a transaction touched are ever resident, and none between transactions.
char* gathering_memory() {
  void* p = ::mmap(nullptr, gather_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

void release(File* f) {
  if (f->gathered) ::munmap(f->gathered, gather_bytes);
  f->gathered = nullptr;
}

// Frames are gathered again once the connection takes the write lock for its next transaction.
void stop_gathering(File* log) {
  // Only frames of a transaction that never committed can be left here: a commit wrote its
  // frames, and the headers of its checksum pass, before it went on.
  (void)settle(log);
  log->gathering = false;
  log->rewriting = false;
  log->window_bytes = 0;
  log->commit_page_at = -1;
  release(log);
}

// --- every file: straight to the layer below ---

int inner_close(sqlite3_file* file) {
  File* f = of(file);
  return f->inner->pMethods ? f->inner->pMethods->xClose(f->inner) : SQLITE_OK;
}
int inner_read(sqlite3_file* file, void* out, int n, sqlite3_int64 at) { return of(file)->inner->pMethods->xRead(of(file)->inner, out, n, at); }
int inner_write(sqlite3_file* file, const void* data, int n, sqlite3_int64 at) {
  return of(file)->inner->pMethods->xWrite(of(file)->inner, data, n, at);
}
int inner_truncate(sqlite3_file* file, sqlite3_int64 size) { return of(file)->inner->pMethods->xTruncate(of(file)->inner, size); }
int inner_sync(sqlite3_file* file, int flags) { return of(file)->inner->pMethods->xSync(of(file)->inner, flags); }
int inner_file_size(sqlite3_file* file, sqlite3_int64* size) { return of(file)->inner->pMethods->xFileSize(of(file)->inner, size); }
int inner_lock(sqlite3_file* file, int level) { return of(file)->inner->pMethods->xLock(of(file)->inner, level); }
int inner_unlock(sqlite3_file* file, int level) { return of(file)->inner->pMethods->xUnlock(of(file)->inner, level); }
int inner_check_reserved(sqlite3_file* file, int* out) { return of(file)->inner->pMethods->xCheckReservedLock(of(file)->inner, out); }
int inner_file_control(sqlite3_file* file, int op, void* arg) { return of(file)->inner->pMethods->xFileControl(of(file)->inner, op, arg); }
int inner_sector_size(sqlite3_file* file) { return of(file)->inner->pMethods->xSectorSize(of(file)->inner); }
int inner_device(sqlite3_file* file) { return of(file)->inner->pMethods->xDeviceCharacteristics(of(file)->inner); }
int inner_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  const auto* m = of(file)->inner->pMethods;
  if (m->iVersion < 2 || !m->xShmMap) return SQLITE_IOERR_SHMMAP;
  return m->xShmMap(of(file)->inner, region, size, extend, out);
}
int inner_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  const auto* m = of(file)->inner->pMethods;
  if (m->iVersion < 2 || !m->xShmLock) return SQLITE_IOERR_SHMLOCK;
  return m->xShmLock(of(file)->inner, offset, n, flags);
}
void inner_shm_barrier(sqlite3_file* file) {
  const auto* m = of(file)->inner->pMethods;
  if (m->iVersion >= 2 && m->xShmBarrier) m->xShmBarrier(of(file)->inner);
}
int inner_shm_unmap(sqlite3_file* file, int remove) {
  const auto* m = of(file)->inner->pMethods;
  if (m->iVersion < 2 || !m->xShmUnmap) return SQLITE_OK;
  return m->xShmUnmap(of(file)->inner, remove);
}
int inner_fetch(sqlite3_file* file, sqlite3_int64 at, int n, void** out) {
  const auto* m = of(file)->inner->pMethods;
  if (m->iVersion < 3 || !m->xFetch) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return m->xFetch(of(file)->inner, at, n, out);
}
int inner_unfetch(sqlite3_file* file, sqlite3_int64 at, void* p) {
  const auto* m = of(file)->inner->pMethods;
  if (m->iVersion < 3 || !m->xUnfetch) return SQLITE_OK;
  return m->xUnfetch(of(file)->inner, at, p);
}

// --- a database file: its write lock starts and ends its log's gathering ---

int database_close(sqlite3_file* file) {
  File* f = of(file);
  {
    std::lock_guard lock(open_mutex);
    auto it = open_databases().find(f->name);
    if (it != open_databases().end() && it->second == f) open_databases().erase(it);
  }
  if (f->log) f->log->database = nullptr;
  return inner_close(file);
}

int database_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  File* f = of(file);
  const bool write = offset <= write_lock && write_lock < offset + n && (flags & SQLITE_SHM_EXCLUSIVE);
  if (write && f->log && (flags & SQLITE_SHM_UNLOCK)) stop_gathering(f->log);
  const int rc = inner_shm_lock(file, offset, n, flags);
  if (write && f->log && (flags & SQLITE_SHM_LOCK) && rc == SQLITE_OK) {
    f->log->gathering = true;
    f->log->commit_page_at = -1;
  }
  return rc;
}

// Before the log's index names new frames to other connections (SQLite's memory barrier between
// the two copies of the index's header): a commit sent its frames on already; this is a guard.
void database_shm_barrier(sqlite3_file* file) {
  if (File* log = of(file)->log) (void)settle(log);
  inner_shm_barrier(file);
}

// --- a log file: appends gathered ---

int log_close(sqlite3_file* file) {
  File* f = of(file);
  const int sent = settle(f);
  release(f);
  if (f->database) f->database->log = nullptr;
  const int rc = inner_close(file);
  return sent != SQLITE_OK ? sent : rc;
}

int log_read(sqlite3_file* file, void* out, int n, sqlite3_int64 at) {
  File* f = of(file);
  if (f->gathered_bytes > 0 && at < f->gathered_at + f->gathered_bytes && f->gathered_at < at + n) {
    if (int rc = send_on(f); rc != SQLITE_OK) return rc;
  }
  if (f->rewriting && f->gathered && n <= gather_bytes) {
    if (!in_window(f, at, n)) {
      if (int rc = write_back(f); rc != SQLITE_OK) return rc;
      f->window_bytes = 0;
      const sqlite3_int64 end = std::min<sqlite3_int64>(at + gather_bytes, f->log_end);
      if (end - at >= n && f->inner->pMethods->xRead(f->inner, f->gathered, static_cast<int>(end - at), at) == SQLITE_OK) {
        f->window_at = at;
        f->window_bytes = static_cast<int>(end - at);
      }
    }
    if (in_window(f, at, n)) {
      std::memcpy(out, f->gathered + (at - f->window_at), static_cast<std::size_t>(n));
      return SQLITE_OK;
    }
  }
  return inner_read(file, out, n, at);
}

// A frame's header holds, after its page number, the database's size in pages for a commit frame
// and zero for every other frame (big-endian).
bool commit_frame_header(const void* data, int n) {
  if (n != frame_header_bytes) return false;
  const auto* b = static_cast<const unsigned char*>(data);
  return (b[4] | b[5] | b[6] | b[7]) != 0;
}

int log_write(sqlite3_file* file, const void* data, int n, sqlite3_int64 at) {
  File* f = of(file);
  if (!f->gathering) {
    if (int rc = send_on(f); rc != SQLITE_OK) return rc;
    if (f->rewriting && f->gathered && in_window(f, at, n)) {
      std::memcpy(f->gathered + (at - f->window_at), data, static_cast<std::size_t>(n));
      f->window_changed = true;
      // The pass ends with the commit frame's header: the headers reach the file before the
      // commit goes on.
      return commit_frame_header(data, n) ? write_back(f) : SQLITE_OK;
    }
    if (int rc = write_back(f); rc != SQLITE_OK) return rc;
    f->window_bytes = 0;
    return inner_write(file, data, n, at);
  }
  const bool commit_page = at == f->commit_page_at;
  f->commit_page_at = commit_frame_header(data, n) ? at + n : -1;
  if (f->gathered_bytes == 0 || at != f->gathered_at + f->gathered_bytes || f->gathered_bytes + n > gather_bytes) {
    if (int rc = send_on(f); rc != SQLITE_OK) return rc;
    if (n >= gather_bytes || (!f->gathered && !(f->gathered = gathering_memory()))) {
      if (commit_page) f->gathering = false;
      return inner_write(file, data, n, at);
    }
    f->gathered_at = at;
  }
  std::memcpy(f->gathered + f->gathered_bytes, data, static_cast<std::size_t>(n));
  f->gathered_bytes += n;
  if (!commit_page) return SQLITE_OK;
  // The commit frame is whole: the transaction reaches the file before the commit goes on.
  const int rc = send_on(f);
  f->gathering = false;
  f->rewriting = rc == SQLITE_OK && inner_file_size(file, &f->log_end) == SQLITE_OK;
  f->window_bytes = 0;
  return rc;
}

int log_truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = settle(of(file)); rc != SQLITE_OK) return rc;
  of(file)->window_bytes = 0;
  return inner_truncate(file, size);
}
int log_sync(sqlite3_file* file, int flags) {
  if (int rc = settle(of(file)); rc != SQLITE_OK) return rc;
  return inner_sync(file, flags);
}
int log_file_size(sqlite3_file* file, sqlite3_int64* size) {
  if (int rc = settle(of(file)); rc != SQLITE_OK) return rc;
  return inner_file_size(file, size);
}
int log_file_control(sqlite3_file* file, int op, void* arg) {
  if (int rc = settle(of(file)); rc != SQLITE_OK) return rc;
  return inner_file_control(file, op, arg);
}
int log_fetch(sqlite3_file* file, sqlite3_int64 at, int n, void** out) {
  if (int rc = settle(of(file)); rc != SQLITE_OK) return rc;
  return inner_fetch(file, at, n, out);
}

constexpr sqlite3_io_methods inner_methods = {
    3,           inner_close,      inner_read,     inner_write,       inner_truncate,    inner_sync,
    inner_file_size, inner_lock,   inner_unlock,   inner_check_reserved, inner_file_control, inner_sector_size,
    inner_device, inner_shm_map,   inner_shm_lock, inner_shm_barrier, inner_shm_unmap,   inner_fetch,
    inner_unfetch};
constexpr sqlite3_io_methods database_methods = {
    3,           database_close,   inner_read,     inner_write,       inner_truncate,    inner_sync,
    inner_file_size, inner_lock,   inner_unlock,   inner_check_reserved, inner_file_control, inner_sector_size,
    inner_device, inner_shm_map,   database_shm_lock, database_shm_barrier, inner_shm_unmap, inner_fetch,
    inner_unfetch};
constexpr sqlite3_io_methods log_methods = {
    3,           log_close,        log_read,       log_write,         log_truncate,      log_sync,
    log_file_size, inner_lock,     inner_unlock,   inner_check_reserved, log_file_control, inner_sector_size,
    inner_device, inner_shm_map,   inner_shm_lock, inner_shm_barrier, inner_shm_unmap,   log_fetch,
    inner_unfetch};

int open_file(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  File* f = new (file) File{};
  f->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + file_offset);
  f->inner->pMethods = nullptr;
  const int rc = below->xOpen(below, name, f->inner, flags, out_flags);
  if (rc != SQLITE_OK) {
    // SQLite closes a file whose methods are set even when its opening failed.
    f->base.pMethods = f->inner->pMethods ? &inner_methods : nullptr;
    return rc;
  }
  if ((flags & SQLITE_OPEN_MAIN_DB) && name) {
    f->name = name;
    f->base.pMethods = &database_methods;
    std::lock_guard lock(open_mutex);
    open_databases()[name] = f;
  } else if ((flags & SQLITE_OPEN_WAL) && name) {
    f->base.pMethods = &log_methods;
    std::lock_guard lock(open_mutex);
    auto it = open_databases().find(sqlite3_filename_database(name));
    if (it != open_databases().end() && !it->second->log) {
      f->database = it->second;
      it->second->log = f;
    }
  } else {
    f->base.pMethods = &inner_methods;
  }
  return SQLITE_OK;
}

int vfs_delete(sqlite3_vfs*, const char* name, int sync_dir) { return below->xDelete(below, name, sync_dir); }
int vfs_access(sqlite3_vfs*, const char* name, int flags, int* out) { return below->xAccess(below, name, flags, out); }
int vfs_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) { return below->xFullPathname(below, name, n, out); }
void* vfs_dl_open(sqlite3_vfs*, const char* name) { return below->xDlOpen(below, name); }
void vfs_dl_error(sqlite3_vfs*, int n, char* out) { below->xDlError(below, n, out); }
void (*vfs_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return below->xDlSym(below, handle, symbol); }
void vfs_dl_close(sqlite3_vfs*, void* handle) { below->xDlClose(below, handle); }
int vfs_randomness(sqlite3_vfs*, int n, char* out) { return below->xRandomness(below, n, out); }
int vfs_sleep(sqlite3_vfs*, int micros) { return below->xSleep(below, micros); }
int vfs_current_time(sqlite3_vfs*, double* out) { return below->xCurrentTime(below, out); }
int vfs_last_error(sqlite3_vfs*, int n, char* out) { return below->xGetLastError ? below->xGetLastError(below, n, out) : 0; }
int vfs_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) { return below->xCurrentTimeInt64(below, out); }

}  // namespace

const char* gathered_log_vfs() {
  static const char* name = [] {
    static sqlite3_vfs layer{};
    below = sqlite3_vfs_find(nullptr);
    if (!below) return static_cast<const char*>(nullptr);
    layer.iVersion = 2;
    layer.szOsFile = file_offset + below->szOsFile;
    layer.mxPathname = below->mxPathname;
    layer.zName = "tovren-gathered-log";
    layer.xOpen = open_file;
    layer.xDelete = vfs_delete;
    layer.xAccess = vfs_access;
    layer.xFullPathname = vfs_full_pathname;
    layer.xDlOpen = vfs_dl_open;
    layer.xDlError = vfs_dl_error;
    layer.xDlSym = vfs_dl_sym;
    layer.xDlClose = vfs_dl_close;
    layer.xRandomness = vfs_randomness;
    layer.xSleep = vfs_sleep;
    layer.xCurrentTime = vfs_current_time;
    layer.xGetLastError = vfs_last_error;
    if (below->iVersion >= 2 && below->xCurrentTimeInt64) layer.xCurrentTimeInt64 = vfs_current_time_int64;
    else layer.iVersion = 1;
    if (sqlite3_vfs_register(&layer, 0) != SQLITE_OK) return static_cast<const char*>(nullptr);
    return layer.zName;
  }();
  return name;
}

}  // namespace mx::store
