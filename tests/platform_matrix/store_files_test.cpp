// The store files: private whatever the umask, transactions that leave nothing behind however
// their body fails, stored values an older version left that the readers pass over, and the
// connections that only read beside the store's own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <chrono>
#include <thread>
#include <variant>

#include "mx/api/sync.h"
#include "mx/room/room.h"
#include "mx/store/database.h"
#include "mx/store/stores.h"
#include "mx/sync/applier.h"
#include "support.h"

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The permission bits in octal, as ls shows them ("600"); empty when the file is missing.
std::string mode_of(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  char text[8];
  std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(st.st_mode & 0777));
  return text;
}

class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// A stored value of a store without key.
struct Sealed {
  std::string bytes;
};
Sealed sealed(const std::string& text) { return {mx::store::Cipher().seal(text, "")}; }

// Writes rows straight into a store file, as an older version could have left them.
class RawStore {
 public:
  explicit RawStore(const fs::path& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK); }
  ~RawStore() { sqlite3_close(db_); }
  // Runs `sql` with its parameters: text, or a stored value (sealed(...)) bound as a blob.
  void run(const std::string& sql, const std::vector<std::variant<std::string, Sealed>>& params) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      if (const auto* text = std::get_if<std::string>(&params[i])) {
        sqlite3_bind_text(st, at, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
      } else {
        const auto& bytes = std::get<Sealed>(params[i]).bytes;
        sqlite3_bind_blob(st, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
      }
    }
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(st);
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string nested(std::size_t depth) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += "{\"a\":";
  return out + "1" + std::string(depth, '}');
}

}  // namespace

TEST(StoreFiles, AreReadableByTheOwnerAloneWhateverTheUmask) {
  mx_test::TempDir dir;
  Umask umask(0022);
  // A store file left readable by others is made private too.
  std::ofstream(dir.path() / mx::store::media_file_name).close();
  fs::permissions(dir.path() / mx::store::media_file_name, fs::perms(0644));

  auto stores = mx::store::Stores::open(dir.path(), mx::store::random_store_key());
  ASSERT_TRUE(stores) << stores.error().text();
  ASSERT_TRUE((*stores)->state->set_custom("k", "v"));
  ASSERT_TRUE((*stores)->event_cache->write([](mx::store::EventCacheWriter& w) { return w.set_applied_batch("b1"); }));
  ASSERT_TRUE((*stores)->media->put("mxc://s/m", {"bytes", "image/png"}));
  for (const char* name : {mx::store::state_file_name, mx::store::event_cache_file_name, mx::store::media_file_name}) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      auto file = dir.path() / (std::string(name) + suffix);
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(mode_of(file), "600") << file;
    }
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(mode_of(entry.path()), "600") << entry.path();
}

TEST(StoreFiles, ATransactionThatFailsOrThrowsLeavesNothing) {
  mx_test::TempDir dir;
  auto db = mx::store::Database::open(dir.path() / "t.sqlite3", {[](mx::store::Database& d) { return d.exec("CREATE TABLE t(x INTEGER)"); }});
  ASSERT_TRUE(db) << db.error().text();
  auto& database = **db;
  auto insert = [&](std::int64_t x) -> mx::Status {
    auto st = database.prepare("INSERT INTO t(x) VALUES (?1)");
    if (!st) return std::unexpected(st.error());
    return st->bind(1, x).run();
  };
  EXPECT_THROW((void)database.transaction([&]() -> mx::Status {
    EXPECT_TRUE(insert(1));
    throw std::runtime_error("the body failed");
  }), std::runtime_error);
  auto refused = database.transaction([&]() -> mx::Status {
    EXPECT_TRUE(insert(2));
    return mx::fail(mx::ErrorKind::store, "the body refused");
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the body refused");
  ASSERT_TRUE(database.transaction([&] { return insert(3); }));

  auto st = database.prepare("SELECT group_concat(x) FROM t");
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->step().value());
  EXPECT_EQ(st->text(0), "3");
}

// A commit leaves the log as it is; a thread of the store's own folds it into the database file
// while the store stays open, and what is left of it when the store closes.
TEST(StoreFiles, TheLogIsFoldedIntoTheFileBesideTheWriterAndAtClose) {
  mx_test::TempDir dir;
  const auto file = dir.path() / "t.sqlite3";
  const std::string blob(4000, 'x');
  int rows = 0;
  {
    auto db = mx::store::Database::open(file, {[](mx::store::Database& d) { return d.exec("CREATE TABLE t(x INTEGER, b BLOB)"); }});
    ASSERT_TRUE(db) << db.error().text();
    auto& database = **db;
    {
      // A log of twice the pages that wake the thread.
      auto page_size = database.prepare("PRAGMA page_size");
      ASSERT_TRUE(page_size && page_size->step().value());
      rows = int(2 * mx::store::WalCheckpointer::threshold_pages * page_size->int64(0) / std::int64_t(blob.size()));
    }
    ASSERT_TRUE(database.transaction([&]() -> mx::Status {
      for (int i = 0; i < rows; ++i) {
        auto st = database.prepare("INSERT INTO t(x, b) VALUES (?1, ?2)");
        if (!st) return std::unexpected(st.error());
        if (auto s = st->bind(1, std::int64_t{i}).bind_blob(2, blob).run(); !s) return s;
      }
      return {};
    }));
    // The rows reach the file itself with the store still open (no reader holds the log back).
    const auto folded = std::uintmax_t(rows) * blob.size();
    for (int tries = 0; fs::file_size(file) < folded && tries < 6000; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(fs::file_size(file), folded);
    // The store goes on writing and reading as before.
    ASSERT_TRUE(database.transaction([&]() -> mx::Status {
      auto st = database.prepare("INSERT INTO t(x, b) VALUES (-1, NULL)");
      if (!st) return std::unexpected(st.error());
      return st->run();
    }));
  }
  // Closed: the log is folded in whole and removed; the file holds every row.
  EXPECT_FALSE(fs::exists(dir.path() / "t.sqlite3-wal"));
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM t", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), rows + 1);
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

// A process killed right after its commit, while its log is being folded into the file, loses
// nothing it committed, and the file it leaves is whole.
TEST(StoreFiles, AKillWhileTheLogIsFoldedInLosesNothingCommitted) {
  mx_test::TempDir dir;
  const auto file = dir.path() / "t.sqlite3";
  const auto committed = dir.path() / "committed";
  const std::string blob(4000, 'k');
  constexpr int rows = 10000;  // some 40 MB of log: the fold takes a while
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto db = mx::store::Database::open(file, {[](mx::store::Database& d) { return d.exec("CREATE TABLE t(x INTEGER, b BLOB)"); }});
    if (!db) ::_exit(2);
    auto& database = **db;
    auto written = database.transaction([&]() -> mx::Status {
      for (int i = 0; i < rows; ++i) {
        auto st = database.prepare("INSERT INTO t(x, b) VALUES (?1, ?2)");
        if (!st) return std::unexpected(st.error());
        if (auto s = st->bind(1, std::int64_t{i}).bind_blob(2, blob).run(); !s) return s;
      }
      return {};
    });
    if (!written) ::_exit(3);
    std::ofstream(committed).close();
    for (;;) ::pause();
  }
  for (int tries = 0; !fs::exists(committed) && tries < 60000; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(fs::exists(committed)) << "the writer ended before its commit, status " << status;

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  auto one = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW) << sqlite3_errmsg(raw);
    std::string out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  };
  EXPECT_EQ(one("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(one("SELECT count(*) FROM t"), std::to_string(rows));
  sqlite3_close(raw);
}

namespace {

// One value of `sql` read through a connection of its own.
std::string one_value(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_step(st), SQLITE_ROW) << sqlite3_errmsg(db);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  std::string out = text ? text : "";
  sqlite3_finalize(st);
  return out;
}

mx::Status insert_rows(mx::store::Database& db, std::int64_t tx, int rows, const std::string& blob) {
  for (int i = 0; i < rows; ++i) {
    auto st = db.prepare("INSERT INTO t(tx, i, b) VALUES (?1, ?2, ?3)");
    if (!st) return std::unexpected(st.error());
    if (auto s = st->bind(1, tx).bind(2, std::int64_t{i}).bind_blob(3, blob).run(); !s) return s;
  }
  return {};
}

const std::vector<mx::store::Database::Migration> gathered_schema = {
    [](mx::store::Database& d) { return d.exec("CREATE TABLE t(tx INTEGER, i INTEGER, b BLOB, seen INTEGER NOT NULL DEFAULT 0)"); }};

}  // namespace

// The writer's log appends are gathered into large writes: whatever a commit wrote is in the file
// for every other connection once the commit returns, however the transaction wrote its frames
// (pages spilled early and written again, values larger than a gathered write, a transaction
// rolled back after its frames went out), and the file stays whole.
TEST(StoreFiles, EachCommitReachesTheLogFileHoweverItsFramesWereGathered) {
  struct Case {
    const char* what;
    int rows;
    std::size_t value_bytes;
    bool rolled_back;
  };
  const std::vector<Case> cases = {
      {"a row", 1, 10, false},
      {"frames spilled before the commit", 3000, 2000, false},
      {"rolled back after its frames went out", 3000, 2000, true},
      {"values larger than a gathered write", 6, 300000, false},
      {"after a rollback, frames over the rolled-back ones", 500, 2000, false},
      {"many pages, each written again", 20000, 100, false},
  };
  mx_test::TempDir dir;
  const auto file = dir.path() / "t.sqlite3";
  auto db = mx::store::Database::open(file, gathered_schema, mx::store::Database::default_page_cache_kib, mx::store::Database::LogWrites::gathered);
  ASSERT_TRUE(db) << db.error().text();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  int committed_rows = 0;
  std::int64_t tx = 0;
  for (const auto& c : cases) {
    const std::string blob(c.value_bytes, static_cast<char>('a' + tx));
    auto s = (*db)->transaction([&]() -> mx::Status {
      if (auto w = insert_rows(**db, tx, c.rows, blob); !w) return w;
      // Pages written out already are changed again: their frames are written over.
      if (auto w = (*db)->exec("UPDATE t SET seen = seen + 1"); !w) return w;
      if (c.rolled_back) return mx::fail(mx::ErrorKind::store, "rolled back");
      return {};
    });
    EXPECT_EQ(bool(s), !c.rolled_back) << c.what;
    if (!c.rolled_back) committed_rows += c.rows;
    EXPECT_EQ(one_value(other, "SELECT count(*) FROM t"), std::to_string(committed_rows)) << c.what;
    const auto sum = "SELECT count(*) FROM t WHERE tx = " + std::to_string(tx) + " AND length(b) = " + std::to_string(c.value_bytes);
    EXPECT_EQ(one_value(other, sum.c_str()), c.rolled_back ? "0" : std::to_string(c.rows)) << c.what;
    ++tx;
  }
  EXPECT_EQ(one_value(other, "PRAGMA integrity_check"), "ok");
  sqlite3_close(other);
}

// A process killed in the middle of a transaction, with frames gathered and not yet written,
// loses none of the transactions it committed and keeps nothing of the one it was writing: the
// log's recovery finds every committed frame whole, checksums included.
TEST(StoreFiles, AKillWithFramesGatheredLosesNothingCommittedAndKeepsNothingUnfinished) {
  mx_test::TempDir dir;
  const auto file = dir.path() / "t.sqlite3";
  constexpr int rows = 600;  // some 1.2 MB a transaction: pages spill, frames are gathered
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    auto db = mx::store::Database::open(file, gathered_schema, mx::store::Database::default_page_cache_kib, mx::store::Database::LogWrites::gathered);
    if (!db) ::_exit(2);
    const std::string blob(2000, 'g');
    for (std::int64_t tx = 0;; ++tx) {
      // Its own pages, spilled already, are written again: the commit rewrites its frames' checksums.
      auto s = (*db)->transaction([&]() -> mx::Status {
        if (auto w = insert_rows(**db, tx, rows, blob); !w) return w;
        return (*db)->exec("UPDATE t SET seen = seen + 1 WHERE tx >= " + std::to_string(tx - 1));
      });
      if (!s) ::_exit(3);
      if (::write(pipe_fds[1], &tx, sizeof tx) != sizeof tx) ::_exit(4);
    }
  }
  ::close(pipe_fds[1]);
  std::int64_t last = -1;
  while (last < 8) ASSERT_EQ(::read(pipe_fds[0], &last, sizeof last), ssize_t(sizeof last)) << "the writer stopped";
  std::this_thread::sleep_for(std::chrono::milliseconds(3));  // into the next transaction's rows
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(pipe_fds[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(one_value(raw, "PRAGMA integrity_check"), "ok");
  // Whole transactions, from the first on without a hole, at least up to the last one reported.
  const auto txs = std::stoll(one_value(raw, "SELECT count(DISTINCT tx) FROM t"));
  EXPECT_GT(txs, last);
  EXPECT_EQ(one_value(raw, "SELECT max(tx) FROM t"), std::to_string(txs - 1));
  EXPECT_EQ(one_value(raw, "SELECT count(*) FROM t"), std::to_string(txs * rows));
  sqlite3_close(raw);
}

// A commit whose gathered frames cannot all be written fails, and leaves the store as it was
// before it: the file's size limit (RLIMIT_FSIZE) refuses the writes from a point inside the
// transaction's frames, which go out at its commit frame.
TEST(StoreFiles, ACommitWhoseGatheredFramesCannotBeWrittenFailsAndLeavesNothing) {
  mx_test::TempDir dir;
  const auto file = dir.path() / "t.sqlite3";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    auto db = mx::store::Database::open(file, gathered_schema, mx::store::Database::default_page_cache_kib, mx::store::Database::LogWrites::gathered);
    if (!db) ::_exit(2);
    const std::string blob(2000, 'f');
    auto write = [&](std::int64_t tx) { return (*db)->transaction([&] { return insert_rows(**db, tx, 40, blob); }); };
    if (!write(0)) ::_exit(3);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
    const rlimit lifted = limit;
    limit.rlim_cur = fs::file_size(dir.path() / "t.sqlite3-wal") + 1000;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
    if (write(1)) ::_exit(5);  // the commit claimed frames that never reached the file
    if (::setrlimit(RLIMIT_FSIZE, &lifted) != 0) ::_exit(4);
    if (!write(2)) ::_exit(6);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no store, 3: first commit, 4: limit, 5: the refused commit succeeded, 6: the next commit";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(one_value(raw, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(one_value(raw, "SELECT group_concat(DISTINCT tx) FROM t"), "0,2");
  EXPECT_EQ(one_value(raw, "SELECT count(*) FROM t"), "80");
  sqlite3_close(raw);
}

// An event cache the previous version wrote (events in a rowid table beside an index of their
// chunk order) opens with every event in its place, its relations and undecryptable events, and
// takes the next sync.
// The event cache's tables as earlier versions left them, each with its schema number.
struct EarlierCacheSchema {
  const char* name;
  std::vector<const char*> ddl;
};

const std::vector<const char*> earlier_cache_head = {
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value BLOB NOT NULL)",
    "CREATE TABLE chunks (chunk_id INTEGER PRIMARY KEY AUTOINCREMENT, room_id TEXT NOT NULL, prev_token TEXT,"
    " reached_start INTEGER NOT NULL DEFAULT 0, min_pos INTEGER NOT NULL DEFAULT 0, max_pos INTEGER NOT NULL DEFAULT -1)",
    "CREATE INDEX chunks_room ON chunks(room_id, chunk_id)",
};

std::vector<EarlierCacheSchema> earlier_cache_schemas() {
  auto with_head = [](std::vector<const char*> rest) {
    std::vector<const char*> all = earlier_cache_head;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  const char* relations =
      "CREATE TABLE relations (room_id TEXT NOT NULL, event_id TEXT NOT NULL, rel_type TEXT NOT NULL, target TEXT NOT NULL,"
      " PRIMARY KEY (room_id, event_id), FOREIGN KEY (room_id, event_id) REFERENCES events(room_id, event_id) ON DELETE CASCADE)";
  return {
      {"events keyed by id, an index by chunk",
       with_head({"CREATE TABLE events (room_id TEXT NOT NULL, event_id TEXT NOT NULL,"
                  " chunk_id INTEGER NOT NULL REFERENCES chunks(chunk_id) ON DELETE CASCADE, pos INTEGER NOT NULL, event BLOB NOT NULL,"
                  " decrypted BLOB, failure TEXT NOT NULL DEFAULT '', PRIMARY KEY (room_id, event_id))",
                  "CREATE INDEX events_chunk ON events(chunk_id, pos)", relations,
                  "CREATE INDEX relations_target ON relations(room_id, target, rel_type)",
                  "CREATE INDEX events_undecryptable ON events(room_id) WHERE failure != ''", "PRAGMA user_version=2"})},
      {"events keyed by chunk and position, an index by id",
       with_head({"CREATE TABLE events (room_id TEXT NOT NULL, event_id TEXT NOT NULL, chunk_id INTEGER NOT NULL, pos INTEGER NOT NULL,"
                  " event BLOB NOT NULL, decrypted BLOB, failure TEXT NOT NULL DEFAULT '', PRIMARY KEY (chunk_id, pos)) WITHOUT ROWID",
                  relations, "CREATE INDEX relations_target ON relations(room_id, target, rel_type)",
                  "CREATE UNIQUE INDEX events_id ON events(room_id, event_id)",
                  "CREATE INDEX events_undecryptable ON events(room_id) WHERE failure != ''", "PRAGMA user_version=3"})},
  };
}

TEST(StoreFiles, AnEventCacheOfTheEarlierSchemaKeepsItsEventsAndRelations) {
  for (const auto& schema : earlier_cache_schemas()) {
  SCOPED_TRACE(schema.name);
  mx_test::TempDir dir;
  const std::string room = "!r:s";
  auto message = [](const std::string& id) { return json{{"type", "m.room.message"}, {"event_id", id}, {"sender", "@a:s"}, {"content", {{"body", id}}}}; };
  {
    RawStore cache(dir.path() / mx::store::event_cache_file_name);
    for (const char* ddl : schema.ddl) cache.run(ddl, {});
    cache.run("INSERT INTO chunks(chunk_id, room_id, prev_token, min_pos, max_pos) VALUES (1, '!r:s', 'p-old', -1, 0), (2, '!r:s', 'p-new', 0, 2)", {});
    auto reaction = json{{"type", "m.reaction"}, {"event_id", "$re"}, {"sender", "@a:s"},
                         {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$new1"}, {"key", "+"}}}}}};
    auto locked = json{{"type", "m.room.encrypted"}, {"event_id", "$locked"}, {"sender", "@a:s"}, {"content", {{"session_id", "s1"}}}};
    // Written out of their order, as back-pagination leaves them.
    const std::string insert = "INSERT INTO events(room_id, event_id, chunk_id, pos, event, failure) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
    cache.run(insert, {room, "$new2", "2", "1", sealed(message("$new2").dump()), ""});
    cache.run(insert, {room, "$re", "2", "2", sealed(reaction.dump()), ""});
    cache.run(insert, {room, "$new1", "2", "0", sealed(message("$new1").dump()), ""});
    cache.run(insert, {room, "$old0", "1", "0", sealed(message("$old0").dump()), ""});
    cache.run(insert, {room, "$locked", "1", "-1", sealed(locked.dump()), "no key"});
    cache.run("INSERT INTO relations(room_id, event_id, rel_type, target) VALUES ('!r:s', '$re', 'm.annotation', '$new1')", {});
  }
  auto ids = [](const std::vector<mx::TimelineEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.event_id());
    return out;
  };
  auto stores = mx::store::Stores::open(dir.path(), std::nullopt);
  ASSERT_TRUE(stores) << stores.error().text();
  auto& cache = *(*stores)->event_cache;
  EXPECT_EQ(ids(cache.latest_events(room, 50).value()), (std::vector<std::string>{"$new1", "$new2", "$re"}));
  EXPECT_EQ(ids(cache.related_events(room, "$new1", "m.annotation").value()), std::vector<std::string>{"$re"});
  EXPECT_EQ(ids(cache.undecryptable_events(room).value()), std::vector<std::string>{"$locked"});
  EXPECT_EQ(cache.rooms_with_gaps().value(), std::vector<std::string>{room});
  EXPECT_TRUE(cache.contains(room, "$old0").value());
  EXPECT_EQ(cache.pagination_state(room).value().prev_token, std::optional<std::string>("p-new"));
  // Closing the gap puts the older chunk's events beneath, in their order.
  ASSERT_TRUE(cache.write([&](mx::store::EventCacheWriter& w) -> mx::Status {
    auto closed = w.close_gap(room);
    if (!closed) return std::unexpected(closed.error());
    return {};
  }));
  EXPECT_EQ(ids(cache.cached_events(room).value()), (std::vector<std::string>{"$locked", "$old0", "$new1", "$new2", "$re"}));
  // The next sync appends after them; an event cached already is not stored twice.
  json body = {{"next_batch", "s2"},
               {"rooms", {{"join", {{room, {{"timeline", {{"events", {message("$new2"), message("$next")}}, {"limited", false}}}}}}}}}};
  auto parsed = mx::api::parse_sync_response(std::move(body));
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(mx::sync::apply_sync_response(**stores, std::move(*parsed), {nullptr, nullptr, "@me:s"}));
  EXPECT_EQ(ids(cache.cached_events(room).value()), (std::vector<std::string>{"$locked", "$old0", "$new1", "$new2", "$re", "$next"}));
  // Every event is there by its id, the reaction still found from its target.
  for (const char* id : {"$locked", "$old0", "$new1", "$new2", "$re", "$next"}) {
    auto event = cache.event(room, id);
    ASSERT_TRUE(event && event->has_value()) << id;
    EXPECT_EQ((*event)->event_id(), id);
  }
  EXPECT_EQ(ids(cache.related_events(room, "$new1", "m.annotation").value()), std::vector<std::string>{"$re"});
  }
}

// A chunk whose positions ran out refuses the sync that would go past them, rather than store
// events whose keys fall among the next chunk's.
TEST(StoreFiles, AChunkWithNoPositionsLeftRefusesTheSyncAndKeepsWhatItHeld) {
  mx_test::TempDir dir;
  const std::string room = "!r:s";
  auto sync = [&](mx::store::Stores& stores, const std::string& batch, const std::string& id) {
    json body = {{"next_batch", batch},
                 {"rooms",
                  {{"join",
                    {{room,
                      {{"timeline",
                        {{"events", {{{"type", "m.room.message"}, {"event_id", id}, {"sender", "@a:s"}, {"content", {{"body", id}}}}}},
                         {"limited", false}}}}}}}}}};
    auto parsed = mx::api::parse_sync_response(std::move(body));
    EXPECT_TRUE(parsed);
    return mx::sync::apply_sync_response(stores, std::move(*parsed), {nullptr, nullptr, "@me:s"});
  };
  {
    auto stores = mx::store::Stores::open(dir.path(), std::nullopt).value();
    ASSERT_TRUE(sync(*stores, "s1", "$1"));
  }
  RawStore(dir.path() / mx::store::event_cache_file_name).run("UPDATE chunks SET max_pos = 2147483647", {});
  auto stores = mx::store::Stores::open(dir.path(), std::nullopt).value();
  EXPECT_FALSE(sync(*stores, "s2", "$2"));
  auto& cache = *stores->event_cache;
  EXPECT_TRUE(cache.contains(room, "$1").value());
  EXPECT_FALSE(cache.contains(room, "$2").value());
  EXPECT_EQ(cache.applied_batch().value(), std::optional<std::string>("s1"));
}

// A reader opens the sealed values with the store's key, keeps the snapshot its read transaction
// began with while the store writes, sees the write after it, and cannot write itself.
TEST(StoreFiles, AReaderSharesTheKeyKeepsItsSnapshotAndCannotWrite) {
  mx_test::TempDir dir;
  auto stores = mx::store::Stores::open(dir.path(), mx::store::random_store_key()).value();
  const std::string room = "!r:s";
  auto name_event = [](const std::string& name) {
    return json{{"type", "m.room.name"}, {"state_key", ""}, {"sender", "@a:s"}, {"event_id", "$" + name}, {"content", {{"name", name}}}};
  };
  ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) -> mx::Status {
    if (auto s = w.set_room(mx::store::RoomRecord{room, mx::store::Membership::join}); !s) return s;
    return w.put_state_event(room, name_event("Before"));
  }));
  auto reader = stores->reader();
  ASSERT_TRUE(reader) << reader.error().text();
  ASSERT_TRUE((*reader)->state && (*reader)->event_cache);
  auto name_in = [&](mx::store::StateStore& state) -> std::string {
    auto e = state.state_event(room, "m.room.name", "");
    if (!e || !*e) return "(none)";
    return (**e)["content"]["name"].get<std::string>();
  };
  EXPECT_EQ(name_in(*(*reader)->state), "Before");
  ASSERT_TRUE((*reader)->state->read([&]() -> mx::Status {
    EXPECT_EQ(name_in(*(*reader)->state), "Before");
    EXPECT_TRUE(stores->state->write([&](mx::store::StateWriter& w) { return w.put_state_event(room, name_event("After")); }));
    EXPECT_EQ(name_in(*stores->state), "After");
    EXPECT_EQ(name_in(*(*reader)->state), "Before");
    return {};
  }));
  EXPECT_EQ(name_in(*(*reader)->state), "After");

  auto refused = (*reader)->state->write([&](mx::store::StateWriter& w) { return w.put_state_event(room, name_event("Reader")); });
  EXPECT_FALSE(refused);
  EXPECT_EQ(name_in(*stores->state), "After");
}

TEST(StoreFiles, StoredValuesThatAreNoUsableEventsArePassedOver) {
  mx_test::TempDir dir;
  const std::string room = "!r:s";
  auto message = [](const std::string& id) {
    return json{{"type", "m.room.message"}, {"event_id", id}, {"sender", "@a:s"}, {"content", {{"body", id}}}};
  };
  {
    auto stores = mx::store::Stores::open(dir.path(), std::nullopt).value();
    json body = {{"next_batch", "s1"},
                 {"rooms",
                  {{"join",
                    {{room,
                      {{"state", {{"events", {{{"type", "m.room.name"}, {"state_key", ""}, {"event_id", "$name"}, {"sender", "@a:s"}, {"content", {{"name", "Lobby"}}}}}}}},
                       {"timeline", {{"events", {message("$1")}}, {"limited", false}, {"prev_batch", "p0"}}}}}}}}}};
    auto parsed = mx::api::parse_sync_response(std::move(body));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, "@me:s"}));
    ASSERT_TRUE(stores->state->put_echo({room, "txn-deep", "m.room.message", json::object(), mx::store::SendState::failed, {}, {}, 1}));
  }
  {
    RawStore cache(dir.path() / mx::store::event_cache_file_name);
    const std::string insert =
        "INSERT INTO events(room_id, event_id, place, event, decrypted, failure) "
        "VALUES (?1, ?2, (SELECT MAX(chunk_id) FROM chunks WHERE room_id = ?1) * 4294967296 + ?3 + 2147483648, ?4, ?5, '')";
    struct Row {
      const char* id;
      std::string raw;
      std::string decrypted;  // empty: none
    };
    const Row rows[] = {
        {"$type-number", R"({"type": 5, "sender": "@a:s", "event_id": "$type-number"})", ""},
        {"$sender-list", R"({"type": "m.room.message", "sender": ["@a:s"], "event_id": "$sender-list"})", ""},
        {"$no-sender", R"({"type": "m.room.message", "event_id": "$no-sender"})", ""},
        {"$array", "[1, 2]", ""},
        {"$not-json", "{\"type\": ", ""},
        {"$deep", R"({"type": "m.room.message", "sender": "@a:s", "event_id": "$deep", "content": )" + nested(100000) + "}", ""},
        {"$decrypted-bad", R"({"type": "m.room.encrypted", "sender": "@a:s", "event_id": "$decrypted-bad"})", R"({"type": {"x": 1}})"},
        {"$good", message("$good").dump(), ""},
    };
    int pos = 100;
    for (const auto& r : rows) {
      std::vector<std::variant<std::string, Sealed>> params = {room, r.id, std::to_string(pos++), sealed(r.raw)};
      if (!r.decrypted.empty()) params.emplace_back(sealed(r.decrypted));
      cache.run(insert, params);
    }
    RawStore state(dir.path() / mx::store::state_file_name);
    state.run("INSERT INTO state_events(room_id, type, state_key, event) VALUES (?1, 'm.room.member', '@x:s', ?2)",
              {room, sealed(R"({"type": "m.room.member", "state_key": "@x:s", "sender": 5, "content": {"membership": "join"}})")});
    state.run("INSERT INTO state_events(room_id, type, state_key, event) VALUES (?1, 'm.room.topic', '', ?2)",
              {room, sealed(R"({"type": "m.room.topic", "state_key": "", "sender": "@a:s", "content": )" + nested(100000) + "}")});
    state.run("UPDATE rooms SET summary = ?2 WHERE room_id = ?1", {room, sealed(nested(100000))});
    state.run("UPDATE send_queue SET content = ?1", {sealed(nested(100000))});
  }

  auto stores = mx::store::Stores::open(dir.path(), std::nullopt).value();
  std::vector<std::string> ids;
  auto cached = stores->event_cache->cached_events(room).value();
  for (const auto& e : cached) ids.push_back(e.event_id());
  EXPECT_EQ(ids, (std::vector<std::string>{"$1", "$good"}));
  EXPECT_FALSE(stores->event_cache->event(room, "$type-number").value());
  EXPECT_FALSE(stores->event_cache->event(room, "$decrypted-bad").value());
  EXPECT_TRUE(stores->state->state_events(room, "m.room.member").value().empty());
  EXPECT_FALSE(stores->state->state_event(room, "m.room.topic", "").value());
  EXPECT_TRUE(stores->state->echoes(room).value().empty());
  auto record = stores->state->room(room).value();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->summary, json::object());
  EXPECT_EQ(mx::Room(stores, *record, "@me:s").display_name().value(), "Lobby");
}
