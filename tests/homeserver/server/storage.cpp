/*
 * Wraps one SQLite connection: statements are prepared once per SQL text, bound, stepped to the
 * end and copied out as rows of typed values. Rows own their data, so they outlive the statement
 * that produced them and callers may run further queries while looping over a result. SQLite
 * failures in opening, preparing and stepping surface as std::runtime_error carrying the library's
 * message. The schema is created separately through an open connection and has to exist before
 * queries on its tables can be prepared.
 */
#include "storage.h"

#include <sqlite3.h>

#include <stdexcept>

namespace ths {

// Converts whatever type the column held into text. NULL gives an empty string, so use opt_text
// where the two must be told apart. An index past the last column throws, because of at().
std::string Row::text(size_t i) const {
  const auto& v = values.at(i);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  if (auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return {};
}

// Reals are cut towards zero, so 2.9 gives 2, and NULL gives 0. Text is parsed by std::stoll,
// which throws if it does not begin with a number.
int64_t Row::integer(size_t i) const {
  const auto& v = values.at(i);
  if (auto* n = std::get_if<int64_t>(&v)) return *n;
  if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (auto* s = std::get_if<std::string>(&v)) return std::stoll(*s);
  return 0;
}

std::optional<std::string> Row::opt_text(size_t i) const {
  if (is_null(i)) return std::nullopt;
  return text(i);
}

Db::Db(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
    // SQLite normally hands back a handle even when opening fails, and the message lives in it. It
    // is therefore copied before the close, which has to happen here because a throwing
    // constructor never reaches the destructor.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + path + ": " + msg);
  }
  // In WAL mode readers do not block the writer, and synchronous=NORMAL syncs less often than
  // FULL.
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  // Foreign key enforcement is a per-connection setting in SQLite, so it has to be set on each
  // open.
  exec("PRAGMA foreign_keys=ON");
}

Db::~Db() {
  // Statements go first, since sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  for (auto& [sql, st] : cache_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

void Db::exec(std::string_view sql) {
  char* err = nullptr;
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  std::string s(sql);
  if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown";
    // The error text is allocated by SQLite, so it is copied and then freed before the throw.
    sqlite3_free(err);
    throw std::runtime_error("sql: " + msg);
  }
}

// Returns a statement ready for binding, compiled on first use and cached under its exact SQL
// text. The cache keeps ownership, so callers must not finalize it. Asking for the same SQL again
// returns the same statement and resets it, ending any run still in progress.
sqlite3_stmt* Db::prepare(std::string_view sql) {
  if (auto it = cache_.find(sql); it != cache_.end()) {
    sqlite3_reset(it->second);
    // A reset keeps the old bindings, so they are cleared too. Otherwise a parameter left unbound
    // would silently reuse the value of the previous call.
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* st = nullptr;
  // The length is passed because the view may lack a terminator. A failed prepare throws before
  // anything enters the cache.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sql prepare: ") + sqlite3_errmsg(db_) + " in " + std::string(sql));
  cache_.emplace(std::string(sql), st);
  return st;
}

// Runs a bound statement to completion, appending each row to rows. A null rows still steps to the
// end, so writes take effect while any output is dropped.
void Db::step_all(sqlite3_stmt* st, std::vector<Row>* rows) {
  for (;;) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      std::string msg = sqlite3_errmsg(db_);
      // The message is copied before the reset, and the reset leaves the cached statement idle for
      // its next use.
      sqlite3_reset(st);
      throw std::runtime_error("sql step: " + msg);
    }
    if (!rows) continue;
    Row row;
    int n = sqlite3_column_count(st);
    row.values.reserve(n);
    for (int c = 0; c < n; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: row.values.emplace_back(static_cast<int64_t>(sqlite3_column_int64(st, c))); break;
        case SQLITE_FLOAT: row.values.emplace_back(sqlite3_column_double(st, c)); break;
        case SQLITE_NULL: row.values.emplace_back(std::monostate{}); break;
        // Text and blobs share this branch and are copied by byte count, so embedded zero bytes
        // survive. An empty blob comes back as a null pointer, hence the fallback to "".
        default: {
          auto* p = static_cast<const char*>(sqlite3_column_blob(st, c));
          int len = sqlite3_column_bytes(st, c);
          row.values.emplace_back(std::string(p ? p : "", static_cast<size_t>(len)));
        }
      }
    }
    rows->push_back(std::move(row));
  }
  // An unreset statement can hold its read transaction open, which would keep WAL checkpoints from
  // completing.
  sqlite3_reset(st);
}

// Parameter indexes in all the bind overloads start at 1, as SQLite counts them.
void Db::bind(sqlite3_stmt* st, int i, int64_t v) { sqlite3_bind_int64(st, i, v); }
void Db::bind(sqlite3_stmt* st, int i, double v) { sqlite3_bind_double(st, i, v); }
void Db::bind(sqlite3_stmt* st, int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's buffer may vanish before the
  // statement is stepped.
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}
void Db::bind(sqlite3_stmt* st, int i, const Blob& v) {
  sqlite3_bind_blob(st, i, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
}
void Db::bind(sqlite3_stmt* st, int i, std::nullopt_t) { sqlite3_bind_null(st, i); }

// Reports the rows touched by the latest INSERT, UPDATE or DELETE on this connection. A SELECT
// leaves the number unchanged, so read it before the next write.
int64_t Db::changes() const { return sqlite3_changes(db_); }
int64_t Db::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

// Can be run on every start, since each statement does nothing if its table or index exists. For
// the same reason a changed column list here does not alter a table in an existing database. In
// events, a NULL state_key keeps a row out of the events_state index, so that index covers only
// rows that have one, and an empty string still counts as a key.
void create_schema(Db& db) {
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  user_id TEXT PRIMARY KEY, password_hash TEXT, displayname TEXT, avatar_url TEXT,
  created_ts INTEGER NOT NULL, deactivated INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS devices (
  user_id TEXT NOT NULL, device_id TEXT NOT NULL, display_name TEXT,
  last_seen_ts INTEGER, last_seen_ip TEXT, PRIMARY KEY (user_id, device_id));
CREATE TABLE IF NOT EXISTS access_tokens (
  token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, device_id TEXT NOT NULL,
  expires_at INTEGER, refresh_hash TEXT);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, device_id TEXT NOT NULL, replaces_hash TEXT);
CREATE TABLE IF NOT EXISTS rooms (
  room_id TEXT PRIMARY KEY, version TEXT NOT NULL, creator TEXT NOT NULL,
  published INTEGER NOT NULL DEFAULT 0, created_ts INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS events (
  pos INTEGER PRIMARY KEY, event_id TEXT NOT NULL UNIQUE, room_id TEXT NOT NULL,
  type TEXT NOT NULL, state_key TEXT, sender TEXT NOT NULL, content TEXT NOT NULL,
  origin_server_ts INTEGER NOT NULL, redacts TEXT, rel_type TEXT, relates_to TEXT,
  prev_state_id TEXT, txn_id TEXT, txn_device TEXT, redacted_by TEXT);
CREATE INDEX IF NOT EXISTS events_room ON events (room_id, pos);
CREATE INDEX IF NOT EXISTS events_state ON events (room_id, type, state_key, pos) WHERE state_key IS NOT NULL;
CREATE INDEX IF NOT EXISTS events_rel ON events (relates_to, rel_type);
CREATE TABLE IF NOT EXISTS txns (
  user_id TEXT NOT NULL, device_id TEXT NOT NULL, scope TEXT NOT NULL, txn_id TEXT NOT NULL,
  result TEXT NOT NULL, PRIMARY KEY (user_id, device_id, scope, txn_id));
CREATE TABLE IF NOT EXISTS aliases (alias TEXT PRIMARY KEY, room_id TEXT NOT NULL, creator TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS account_data (
  user_id TEXT NOT NULL, room_id TEXT NOT NULL, type TEXT NOT NULL, content TEXT NOT NULL,
  pos INTEGER NOT NULL, PRIMARY KEY (user_id, room_id, type));
CREATE TABLE IF NOT EXISTS thread_subscriptions (
  user_id TEXT NOT NULL, room_id TEXT NOT NULL, root TEXT NOT NULL, automatic INTEGER NOT NULL,
  PRIMARY KEY (user_id, room_id, root));
CREATE TABLE IF NOT EXISTS receipts (
  room_id TEXT NOT NULL, user_id TEXT NOT NULL, receipt_type TEXT NOT NULL, thread_id TEXT NOT NULL,
  event_id TEXT NOT NULL, ts INTEGER NOT NULL, pos INTEGER NOT NULL,
  PRIMARY KEY (room_id, user_id, receipt_type, thread_id));
-- An incremental sync reads the receipts since its token by position.
CREATE INDEX IF NOT EXISTS receipts_pos ON receipts (pos);
CREATE TABLE IF NOT EXISTS filters (
  filter_id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, filter TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS media (
  media_id TEXT PRIMARY KEY, content_type TEXT, filename TEXT, uploader TEXT,
  bytes BLOB, created_ts INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS device_keys (
  user_id TEXT NOT NULL, device_id TEXT NOT NULL, keys TEXT NOT NULL, PRIMARY KEY (user_id, device_id));
CREATE TABLE IF NOT EXISTS one_time_keys (
  user_id TEXT NOT NULL, device_id TEXT NOT NULL, key_id TEXT NOT NULL, algorithm TEXT NOT NULL,
  key TEXT NOT NULL, fallback INTEGER NOT NULL DEFAULT 0, used INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, device_id, key_id, fallback));
CREATE TABLE IF NOT EXISTS cross_signing_keys (
  user_id TEXT NOT NULL, key_type TEXT NOT NULL, key TEXT NOT NULL, PRIMARY KEY (user_id, key_type));
CREATE TABLE IF NOT EXISTS device_list_changes (user_id TEXT PRIMARY KEY, pos INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS to_device (
  id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, device_id TEXT NOT NULL, sender TEXT NOT NULL,
  type TEXT NOT NULL, content TEXT NOT NULL, pos INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS backup_versions (
  user_id TEXT NOT NULL, version INTEGER NOT NULL, algorithm TEXT NOT NULL, auth_data TEXT NOT NULL,
  etag INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (user_id, version));
CREATE TABLE IF NOT EXISTS backup_keys (
  user_id TEXT NOT NULL, version INTEGER NOT NULL, room_id TEXT NOT NULL, session_id TEXT NOT NULL,
  key TEXT NOT NULL, PRIMARY KEY (user_id, version, room_id, session_id));
CREATE TABLE IF NOT EXISTS presence (
  user_id TEXT PRIMARY KEY, presence TEXT NOT NULL, status_msg TEXT, last_active_ts INTEGER NOT NULL,
  pos INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS notifications (
  user_id TEXT NOT NULL, room_id TEXT NOT NULL, event_id TEXT NOT NULL, pos INTEGER NOT NULL,
  highlight INTEGER NOT NULL, actions TEXT NOT NULL, ts INTEGER NOT NULL, thread_id TEXT,
  PRIMARY KEY (user_id, event_id));
-- A room's unread counts read only that room's notifications, not every one of the user.
CREATE INDEX IF NOT EXISTS notifications_room ON notifications (user_id, room_id, pos);
CREATE TABLE IF NOT EXISTS forgotten_rooms (user_id TEXT NOT NULL, room_id TEXT NOT NULL, PRIMARY KEY (user_id, room_id));
CREATE TABLE IF NOT EXISTS openid_tokens (token TEXT PRIMARY KEY, user_id TEXT NOT NULL, expires_at INTEGER NOT NULL);
)sql");
}

}  // namespace ths
