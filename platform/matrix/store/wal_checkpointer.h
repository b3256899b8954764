// Copies a database's write-ahead log back into the database file on a thread of its own, so that
// a commit never waits for that copy (nor for its flushes to disk). The writing connection
// checkpoints nothing itself: after a commit that leaves the log at `threshold_pages` or more, it
// wakes this thread, which runs a passive checkpoint on a connection of its own. A passive
// checkpoint takes no lock that a reader or the writer waits on; what it cannot copy yet (frames a
// reader still needs) is copied by a later one.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace mx::store {

class WalCheckpointer {
 public:
  static constexpr int threshold_pages = 1000;  // SQLite's own automatic threshold

  // Installs itself as `writer`'s commit hook. Close `writer` before this goes away: this
  // connection, closed last, then folds the whole log into the file.
  WalCheckpointer(sqlite3* writer, std::filesystem::path file);
  ~WalCheckpointer();  // lets a checkpoint under way finish, then stops the thread
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Wakes the thread (starting it the first time). Cheap; any thread.
  void request();

 private:
  static int on_commit(void* self, sqlite3* db, const char* name, int pages);
  void run();

  std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace mx::store
