#include "mx/store/database.h"

#include <algorithm>
#include <mutex>

#include "mx/store/gathered_log.h"
#include "mx/store/private_file.h"

namespace mx::store {

// No memory statistics: keeping them takes a process-wide lock on every allocation SQLite makes,
// several for each row a sync stores.
void configure_sqlite() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

Statement::~Statement() {
  // A moved-from Statement holds no stmt_, so only the object it was moved into gives the slot
  // back.
  if (!stmt_) return;
  if (slot_) {
    // The reset comes before the flag is cleared: the next user of this SQL must find no open
    // cursor and no old bindings.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *slot_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}
Statement& Statement::bind(int index, std::int64_t v) {
  sqlite3_bind_int64(stmt_, index, v);
  return *this;
}
Statement& Statement::bind(int index, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, so `v` may go away at
  // once.
  sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind_blob(int index, std::string_view v) {
  sqlite3_bind_blob(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind_view(int index, std::string_view v) {
  sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  return *this;
}
Statement& Statement::bind_blob_view(int index, std::string_view v) {
  sqlite3_bind_blob(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  return *this;
}
Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}
Statement& Statement::bind(int index, const std::optional<std::string>& v) {
  // An absent value binds NULL, while an empty string that is present stays empty text.
  return v ? bind(index, std::string_view(*v)) : bind_null(index);
}
Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(ErrorKind::store, std::string("database step failed: ") + sqlite3_errmsg(db_));
}
Status Statement::run() {
  for (;;) {
    auto r = step();
    // This path skips the reset below. A caller that keeps the Statement has to reset it, as the
    // event cache's inserts do; otherwise the destructor does.
    if (!r) return std::unexpected(r.error());
    if (!*r) break;
  }
  // Also drops the bindings, so buffers passed to bind_view may change once run has succeeded.
  reset();
  return {};
}
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}
std::int64_t Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }
std::string Statement::text(int col) const {
  // The pointer is asked for before the length, because fetching it may convert the value and the
  // length must be that of the result. NULL and a zero-length blob both give a null pointer, so
  // only is_null tells them apart.
  const void* p = sqlite3_column_blob(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}
std::string_view Statement::view(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string_view();
}
bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file, const std::vector<Migration>& migrations,
                                                 std::int64_t page_cache_kib, LogWrites log_writes) {
  if (auto s = make_private_file(file); !s) return std::unexpected(s.error());
  configure_sqlite();
  sqlite3* raw = nullptr;
  const char* vfs = log_writes == LogWrites::gathered ? gathered_log_vfs() : nullptr;
  // NOMUTEX leaves out SQLite's own lock on the connection; using it from one thread at a time
  // takes its place.
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, vfs);
  // Wrapped before `rc` is looked at: SQLite usually hands back a handle even when opening fails,
  // and it must still be closed and asked for its message.
  std::unique_ptr<Database> db(new Database(raw, page_cache_kib));
  if (rc != SQLITE_OK) return std::unexpected(db->error("could not open the database " + file.string()));
  // Waits up to 5 seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(raw, 5000);
  // A new file gets 16 KiB pages (an existing one keeps its own): a quarter of the pages, log
  // frames and B-tree splits of 4 KiB ones for the same rows. Statement journals (what undoes one
  // statement inside a transaction) and temporary tables stay in memory: with large pages they
  // would spill to a temporary file all through a large sync. They play no part in recovery.
  for (auto pragma : {"PRAGMA page_size=16384", "PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", "PRAGMA synchronous=NORMAL",
                      "PRAGMA temp_store=MEMORY"}) {
    // The order matters: a file already in WAL mode cannot change its page size, so page_size runs
    // first.
    if (auto s = db->exec(pragma); !s) return std::unexpected(s.error());
  }
  // A negative size is in KiB.
  if (auto s = db->exec("PRAGMA cache_size=-" + std::to_string(std::max<std::int64_t>(page_cache_kib, 1))); !s)
    return std::unexpected(s.error());
  db->checkpointer_ = std::make_unique<WalCheckpointer>(raw, file);
  auto version = db->user_version();
  if (!version) return std::unexpected(version.error());
  if (*version > static_cast<std::int64_t>(migrations.size())) {
    return fail(ErrorKind::store, "the database " + file.string() + " was written by a newer version (schema " +
                                      std::to_string(*version) + ")");
  }
  // The version counts the migrations done. A file at version 2 with 4 migrations runs
  // migrations[2] and migrations[3], leaving it at 4.
  for (auto v = static_cast<std::size_t>(*version); v < migrations.size(); ++v) {
    auto s = db->transaction([&]() -> Status {
      if (auto m = migrations[v](*db); !m) return m;
      // The version lies in the database file and commits with the migration, so an interrupted
      // one is neither half applied nor counted.
      return db->exec("PRAGMA user_version=" + std::to_string(v + 1));
    });
    if (!s) return std::unexpected(s.error());
  }
  return db;
}

Result<std::unique_ptr<Database>> Database::open_reader() const {
  const char* name = sqlite3_db_filename(db_, "main");
  // An in-memory or temporary database has an empty name, which a second connection could not
  // open.
  if (!name || !*name) return fail(ErrorKind::store, "the database has no file to read beside it");
  const std::string file = name;
  sqlite3* raw = nullptr;
  // WAL mode is recorded in the file, so the reader sets no journal mode.
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<Database> db(new Database(raw, page_cache_kib_));
  if (rc != SQLITE_OK) return std::unexpected(db->error("could not open the database " + file + " to read"));
  sqlite3_busy_timeout(raw, 5000);
  if (auto s = db->exec("PRAGMA cache_size=-" + std::to_string(std::max<std::int64_t>(page_cache_kib_, 1))); !s)
    return std::unexpected(s.error());
  return db;
}

Database::~Database() {
  // Statements left unfinalized would keep the connection alive past sqlite3_close_v2, and the
  // checkpointer's would then not be the last.
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached->stmt);
  sqlite3_close_v2(db_);
  checkpointer_.reset();  // closed after the writer: its connection, the last, folds the log in
}

Error Database::error(std::string_view what) const {
  // SQLite leaves the handle null when it cannot allocate one, so there is no connection to ask
  // for a message.
  return Error{ErrorKind::store, std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"), {}, 0, {}, false};
}

Status Database::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  std::string s(sql);
  char* msg = nullptr;
  if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string text = msg ? msg : "unknown error";
    sqlite3_free(msg);
    return fail(ErrorKind::store, "database statement failed: " + text);
  }
  return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
  std::string key(sql);
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    // A text that does not compile is never cached. PERSISTENT tells SQLite the statement will be
    // kept for long.
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      return std::unexpected(error("could not prepare a database statement"));
    }
    it = cache_.emplace(std::move(key), std::make_unique<Cached>(Cached{stmt, false})).first;
  }
  if (!it->second->in_use) {
    it->second->in_use = true;
    return Statement(db_, it->second->stmt, &it->second->in_use);
  }
  // The cached statement is in the middle of another use, and resetting it would lose that
  // caller's rows. This one has no slot, so it is finalized when its Statement ends.
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    return std::unexpected(error("could not prepare a database statement"));
  }
  return Statement(db_, stmt);
}

// The body's own failure is what a caller gets. A ROLLBACK that fails as well leaves the connection
// inside the transaction, which the next BEGIN reports ("within a transaction"); nothing of the
// body is committed either way.
Status Database::transaction(const std::function<Status()>& body) {
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not halfway through the body. SQLite does not nest BEGIN, so calling this inside an open
  // transaction fails.
  if (auto s = exec("BEGIN IMMEDIATE"); !s) return s;
  Status result;
  try {
    result = body();
  } catch (...) {
    (void)exec("ROLLBACK");
    throw;
  }
  if (!result) {
    (void)exec("ROLLBACK");
    return result;
  }
  // A COMMIT that fails can leave the transaction open, so it is rolled back before the error is
  // returned.
  if (auto s = exec("COMMIT"); !s) {
    (void)exec("ROLLBACK");
    return s;
  }
  return {};
}

Status Database::read_transaction(const std::function<Status()>& body) {
  // Autocommit is off while a transaction is open; the outer one then decides how it ends.
  if (!sqlite3_get_autocommit(db_)) return body();
  // A plain BEGIN takes no snapshot yet; the body's first read does.
  if (auto s = exec("BEGIN"); !s) return s;
  Status result;
  try {
    result = body();
  } catch (...) {
    (void)exec("ROLLBACK");
    throw;
  }
  // Nothing was written: ending it either way releases the snapshot.
  if (auto s = exec(result ? "COMMIT" : "ROLLBACK"); !s && result) return s;
  return result;
}

Status Database::sync_log() {
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK)
    return std::unexpected(error("could not find the database's log"));
  // No log open: nothing was committed through one (a rollback journal's commits are synced already).
  if (!log || !log->pMethods) return {};
  // Syncs the log alone, without folding it into the database file.
  if (int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL); rc != SQLITE_OK)
    return fail(ErrorKind::store, std::string("could not bring the database's log to the disk: ") + sqlite3_errstr(rc));
  return {};
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
// Counts the rows of the latest INSERT, UPDATE or DELETE, so it must be read before the next one.
// The event cache takes 0 after an insert to mean the event was stored already.
int Database::changes() const { return sqlite3_changes(db_); }

Result<std::int64_t> Database::user_version() {
  auto st = prepare("PRAGMA user_version");
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // A new file answers 0, so open runs every migration on it.
  return *row ? st->int64(0) : 0;
}

}  // namespace mx::store
