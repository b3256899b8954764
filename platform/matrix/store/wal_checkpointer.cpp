#include "mx/store/wal_checkpointer.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace mx::store {

WalCheckpointer::WalCheckpointer(sqlite3* writer, std::filesystem::path file) : file_(std::move(file)) {
  // Replaces SQLite's automatic checkpoint, which would run inside the committing call.
  sqlite3_wal_hook(writer, &WalCheckpointer::on_commit, this);
}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

int WalCheckpointer::on_commit(void* self, sqlite3*, const char*, int pages) {
  if (pages >= threshold_pages) static_cast<WalCheckpointer*>(self)->request();
  return SQLITE_OK;
}

void WalCheckpointer::request() {
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void WalCheckpointer::run() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    spdlog::warn("store: could not open {} to fold its log in: {}", file_.filename().string(), db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    db = nullptr;
  } else {
    // A connection learns that the file is in WAL mode from its first read.
    sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return requested_ || stopping_; });
    if (stopping_) break;
    requested_ = false;
    lock.unlock();
    if (db) {
      int log = 0, copied = 0;
      int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);

      if (rc != SQLITE_OK && rc != SQLITE_BUSY) spdlog::debug("store: checkpoint of {} failed: {}", file_.filename().string(), sqlite3_errmsg(db));
    }
    lock.lock();
  }
  lock.unlock();
  // The last connection to close folds the rest of the log in.
  sqlite3_close_v2(db);
}

}  // namespace mx::store
