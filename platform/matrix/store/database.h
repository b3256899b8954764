// A thin, safe layer over one SQLite database file: WAL, foreign keys, immediate transactions,
// prepared statements with bound parameters only, and schema versions with ordered migrations.
// Statements are prepared once per SQL text and kept: a Statement handed out by prepare() returns
// its compiled statement to the database's cache when it goes away.
// One Database is used by one thread at a time; the stores above it hold a mutex.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "mx/base/error.h"
#include "mx/store/wal_checkpointer.h"

namespace mx::store {

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Database;

// Settings of the SQLite library itself, made once before its first connection (after that
// SQLite refuses them, harmlessly, as when another part of the process opened a database first).
// Every Database opened calls it; code that opens SQLite by itself calls it first to work as the
// stores do.
void configure_sqlite();

class Statement {
 public:
  // `cache_slot`: the cache entry's in-use flag, cleared when this Statement ends; nullptr: the
  // statement is owned and finalized.
  Statement(sqlite3* db, sqlite3_stmt* stmt, bool* cache_slot = nullptr) : db_(db), stmt_(stmt), slot_(cache_slot) {}
  Statement(Statement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), slot_(std::exchange(other.slot_, nullptr)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t v);
  Statement& bind(int index, std::string_view v);  // bound as BLOB-safe text
  Statement& bind_blob(int index, std::string_view v);
  // The same without a copy: the bytes must stay as they are until the statement is reset.
  Statement& bind_view(int index, std::string_view v);
  Statement& bind_blob_view(int index, std::string_view v);
  Statement& bind_null(int index);
  Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const std::optional<std::string>& v);

  // Steps once: true when a row is available.
  Result<bool> step();
  Status run();  // steps to completion
  void reset();

  [[nodiscard]] std::int64_t int64(int col) const;
  [[nodiscard]] std::string text(int col) const;  // TEXT or BLOB bytes
  [[nodiscard]] bool is_null(int col) const;
  // The column's bytes without a copy; valid until the next step or reset.
  [[nodiscard]] std::string_view view(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool* slot_;
};

class Database {
 public:
  static constexpr std::int64_t default_page_cache_kib = 256;
  using Migration = std::function<Status(Database&)>;
  // Opens (creating) the file, mode 0600 with its companions (see private_file.h), switches on WAL
  // and foreign keys, and brings the schema to
  // migrations.size() by running the missing migrations in order, each in its own transaction.
  // A database whose version is newer than this program knows fails to open. SQLite keeps at most
  // `page_cache_kib` of the file's pages in memory (the operating system caches the file as well).
  // Journal and sync modes: WAL with synchronous=NORMAL. A commit is whole in the log when it
  // returns, so a killed process loses nothing it committed, and recovery at the next open
  // replays the log; only a power cut or system crash can lose the last commits (never the
  // file's consistency). The log is folded back into the file by a WalCheckpointer, off the
  // committing thread.
  // `LogWrites::gathered` sends the log's appends through the gathering layer (gathered_log.h):
  // for the stores a sync writes in bulk, whose contents the server can give again; the stores
  // of keys and sessions keep SQLite's own layer.
  enum class LogWrites { direct, gathered };
  static Result<std::unique_ptr<Database>> open(const std::filesystem::path& file, const std::vector<Migration>& migrations,
                                                std::int64_t page_cache_kib = default_page_cache_kib,
                                                LogWrites log_writes = LogWrites::direct);
  ~Database();
  Database(const Database&) = delete;

  // A second connection to this database's file that only reads (its schema is this one's), for
  // reads beside this connection's on other threads: WAL lets readers run at once.
  [[nodiscard]] Result<std::unique_ptr<Database>> open_reader() const;

  Status exec(std::string_view sql);
  // A statement for `sql` from the cache (compiled on first use). When the cached one is still
  // in use (a nested use of the same SQL), a fresh one is compiled for this use alone.
  Result<Statement> prepare(std::string_view sql);
  // Runs `body` inside BEGIN IMMEDIATE ... COMMIT; rolls back when it fails, and when it throws
  // (the exception then goes on to the caller).
  Status transaction(const std::function<Status()>& body);
  // Runs `body` inside one deferred (read) transaction, so its queries see one snapshot and take
  // the file's locks once; inside a transaction already open, `body` just runs in it.
  Status read_transaction(const std::function<Status()>& body);
  // Brings the commits made so far to the disk: the write-ahead log they are in is synced (with
  // synchronous=NORMAL a commit is whole in the log but may wait in the page cache). For commits
  // that something outside must be able to rely on, as keys handed to the homeserver.
  Status sync_log();
  [[nodiscard]] std::int64_t last_insert_rowid() const;
  [[nodiscard]] int changes() const;
  Result<std::int64_t> user_version();

  [[nodiscard]] Error error(std::string_view what) const;

 private:
  explicit Database(sqlite3* db, std::int64_t page_cache_kib = default_page_cache_kib) : db_(db), page_cache_kib_(page_cache_kib) {}
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  sqlite3* db_;
  std::int64_t page_cache_kib_;
  std::unique_ptr<WalCheckpointer> checkpointer_;  // the writing connection's alone
  // Node-based, so the in-use flags that live Statements point at never move.
  std::unordered_map<std::string, std::unique_ptr<Cached>> cache_;
};

}  // namespace mx::store
