#include "mx/store/event_cache_store.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <span>
#include <thread>

#include "mx/api/sync.h"
#include "mx/events/redaction.h"
#include "mx/events/relations.h"
#include "mx/store/key_check.h"
#include "mx/store/stored_event.h"

namespace mx::store {
namespace {

// Pages SQLite keeps in memory: reads are the newest events of a room at a time.
constexpr std::int64_t page_cache_kib = 1024;

using json = nlohmann::json;

const std::vector<Database::Migration> cache_migrations = {
    [](Database& db) {
      return db.exec(R"sql(
        CREATE TABLE meta (key TEXT PRIMARY KEY, value BLOB NOT NULL);
        CREATE TABLE chunks (
          chunk_id INTEGER PRIMARY KEY AUTOINCREMENT,
          room_id TEXT NOT NULL,
          prev_token TEXT,
          reached_start INTEGER NOT NULL DEFAULT 0,
          min_pos INTEGER NOT NULL DEFAULT 0,
          max_pos INTEGER NOT NULL DEFAULT -1);
        CREATE INDEX chunks_room ON chunks(room_id, chunk_id);
        CREATE TABLE events (
          room_id TEXT NOT NULL,
          event_id TEXT NOT NULL,
          chunk_id INTEGER NOT NULL REFERENCES chunks(chunk_id) ON DELETE CASCADE,
          pos INTEGER NOT NULL,
          event BLOB NOT NULL,
          decrypted BLOB,
          failure TEXT NOT NULL DEFAULT '',
          PRIMARY KEY (room_id, event_id));
        CREATE INDEX events_chunk ON events(chunk_id, pos);
        CREATE TABLE relations (
          room_id TEXT NOT NULL,
          event_id TEXT NOT NULL,
          rel_type TEXT NOT NULL,
          target TEXT NOT NULL,
          PRIMARY KEY (room_id, event_id),
          FOREIGN KEY (room_id, event_id) REFERENCES events(room_id, event_id) ON DELETE CASCADE);
        CREATE INDEX relations_target ON relations(room_id, target, rel_type);
      )sql");
    },
    // Undecryptable events are looked up by room when their keys arrive.
    [](Database& db) { return db.exec("CREATE INDEX events_undecryptable ON events(room_id) WHERE failure != ''"); },
    // Events kept in their chunk's order, the order every timeline read wants and a sync appends
    // in: two B-trees per event instead of three (the row, and its id for lookups and duplicates).
    // A chunk is deleted only once its events were moved to the chunk it joins, so the events no
    // longer name their chunk as a foreign key (a lookup per stored event) to cascade from it.
    // Dropping the old table cascades into the relations, so they are kept aside and put back.
    [](Database& db) {
      return db.exec(R"sql(
        CREATE TABLE events_in_order (
          room_id TEXT NOT NULL,
          event_id TEXT NOT NULL,
          chunk_id INTEGER NOT NULL,
          pos INTEGER NOT NULL,
          event BLOB NOT NULL,
          decrypted BLOB,
          failure TEXT NOT NULL DEFAULT '',
          PRIMARY KEY (chunk_id, pos)) WITHOUT ROWID;
        INSERT OR IGNORE INTO events_in_order(room_id, event_id, chunk_id, pos, event, decrypted, failure)
          SELECT room_id, event_id, chunk_id, pos, event, decrypted, failure FROM events ORDER BY chunk_id, pos;
        CREATE TEMP TABLE relations_kept AS SELECT room_id, event_id, rel_type, target FROM relations;
        DROP TABLE events;
        ALTER TABLE events_in_order RENAME TO events;
        CREATE UNIQUE INDEX events_id ON events(room_id, event_id);
        CREATE INDEX events_undecryptable ON events(room_id) WHERE failure != '';
        INSERT OR IGNORE INTO relations(room_id, event_id, rel_type, target)
          SELECT k.room_id, k.event_id, k.rel_type, k.target FROM temp.relations_kept k
          WHERE EXISTS (SELECT 1 FROM events e WHERE e.room_id = k.room_id AND e.event_id = k.event_id);
        DROP TABLE temp.relations_kept;
      )sql");
    },
    // An event's place in its chunk as the row's own key (its rowid): a sync's rows are appended
    // at the end of the table's last page, which SQLite splits without rebalancing its siblings,
    // and a lookup by id ends in the id index (chunk included) instead of a second key search.
    // A place is the chunk in the high 32 bits and the position, offset by 2^31, in the low ones.
    [](Database& db) {
      return db.exec(R"sql(
        CREATE TABLE events_by_place (
          place INTEGER PRIMARY KEY,
          room_id TEXT NOT NULL,
          event_id TEXT NOT NULL,
          event BLOB NOT NULL,
          decrypted BLOB,
          failure TEXT NOT NULL DEFAULT '');
        INSERT INTO events_by_place(place, room_id, event_id, event, decrypted, failure)
          SELECT chunk_id * 4294967296 + pos + 2147483648, room_id, event_id, event, decrypted, failure FROM events
          ORDER BY chunk_id, pos;
        CREATE TEMP TABLE relations_kept AS SELECT room_id, event_id, rel_type, target FROM relations;
        DROP TABLE events;
        ALTER TABLE events_by_place RENAME TO events;
        CREATE UNIQUE INDEX events_id ON events(room_id, event_id);
        CREATE INDEX events_undecryptable ON events(room_id) WHERE failure != '';
        INSERT OR IGNORE INTO relations(room_id, event_id, rel_type, target)
          SELECT k.room_id, k.event_id, k.rel_type, k.target FROM temp.relations_kept k
          WHERE EXISTS (SELECT 1 FROM events e WHERE e.room_id = k.room_id AND e.event_id = k.event_id);
        DROP TABLE temp.relations_kept;
      )sql");
    },
};

// An event's place (the events' key): its chunk, then its position in the chunk. The SQL below
// spells the same numbers: 4294967296 is one chunk's span of places, 2147483648 the offset.
constexpr std::int64_t chunk_span = std::int64_t{1} << 32;
constexpr std::int64_t pos_offset = std::int64_t{1} << 31;

bool fits_place(std::int64_t chunk_id, std::int64_t pos) {
  return chunk_id >= 0 && chunk_id < pos_offset && pos >= -pos_offset && pos < pos_offset;
}
std::int64_t place_of(std::int64_t chunk_id, std::int64_t pos) { return chunk_id * chunk_span + pos + pos_offset; }

constexpr const char* ctx_event = "events.event";
constexpr const char* ctx_decrypted = "events.decrypted";

struct Chunk {
  std::int64_t id = 0;
  std::optional<std::string> prev_token;
  bool reached_start = false;
  std::int64_t min_pos = 0;
  std::int64_t max_pos = -1;
};

Result<std::optional<Chunk>> latest_chunk(Database& db, const std::string& room_id) {
  auto st = db.prepare("SELECT chunk_id, prev_token, reached_start, min_pos, max_pos FROM chunks WHERE room_id = ?1 ORDER BY chunk_id DESC LIMIT 1");
  if (!st) return err(st);
  st->bind(1, room_id);
  auto row = st->step();
  if (!row) return err(row);
  if (!*row) return std::optional<Chunk>();
  Chunk c{st->int64(0), st->is_null(1) ? std::nullopt : std::optional<std::string>(st->text(1)), st->int64(2) != 0, st->int64(3), st->int64(4)};
  return std::optional<Chunk>(c);
}

Result<std::optional<std::int64_t>> chunk_of(Database& db, const std::string& room_id, const std::string& event_id) {
  auto st = db.prepare("SELECT place >> 32 FROM events WHERE room_id = ?1 AND event_id = ?2");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, event_id);
  auto row = st->step();
  if (!row) return err(row);
  if (!*row) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(st->int64(0));
}

Status save_chunk(Database& db, const Chunk& c) {
  auto st = db.prepare("UPDATE chunks SET prev_token = ?2, reached_start = ?3, min_pos = ?4, max_pos = ?5 WHERE chunk_id = ?1");
  if (!st) return err(st);
  return st->bind(1, c.id).bind(2, c.prev_token).bind(3, std::int64_t{c.reached_start}).bind(4, c.min_pos).bind(5, c.max_pos).run();
}

// Joins every older chunk of the room from `down_to` up to `chunk` into one chunk, their events
// in their own order before the chunk's. The chunk holding the most events keeps its places and
// its id; the others' events move into its span (those older beneath it, newest first, those newer
// above it, oldest first), so a join costs the smaller chunks' events, not the room's. `chunk`
// becomes the joined one and takes the oldest one's token: back-pagination goes on from where
// that chunk stopped. Each chunk moved goes into `moved`.
Status join_older_chunks(Database& db, const std::string& room_id, Chunk& chunk, std::int64_t down_to, std::vector<ChunkMove>& moved) {
  auto list = db.prepare(
      "SELECT chunk_id, prev_token, reached_start, min_pos, max_pos FROM chunks WHERE room_id = ?1 AND chunk_id >= ?2 "
      "AND chunk_id < ?3 ORDER BY chunk_id");
  if (!list) return err(list);
  list->bind(1, room_id).bind(2, down_to).bind(3, chunk.id);
  std::vector<Chunk> chunks;  // oldest first, `chunk` last
  for (;;) {
    auto row = list->step();
    if (!row) return err(row);
    if (!*row) break;
    chunks.push_back(Chunk{list->int64(0), list->is_null(1) ? std::nullopt : std::optional<std::string>(list->text(1)),
                           list->int64(2) != 0, list->int64(3), list->int64(4)});
  }
  if (chunks.empty()) return {};
  chunks.push_back(chunk);
  auto events_of = [](const Chunk& c) { return c.max_pos >= c.min_pos ? c.max_pos - c.min_pos + 1 : std::int64_t{0}; };
  std::size_t kept = chunks.size() - 1;
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i)
    if (events_of(chunks[i]) > events_of(chunks[kept])) kept = i;
  Chunk joined = chunks[kept];
  // The chunk's places, moved into the joined chunk's span: position p goes to p + by.
  auto move_into_joined = [&](const Chunk& o, std::int64_t by) -> Status {
    if (!fits_place(joined.id, o.min_pos + by) || !fits_place(joined.id, o.max_pos + by))
      return fail(ErrorKind::store, "a chunk of the event cache holds too many events");
    auto mv = db.prepare("UPDATE events SET place = place + ?1 WHERE place >= ?2 AND place < ?3");
    if (!mv) return err(mv);
    const std::int64_t shift = (joined.id - o.id) * chunk_span + by;
    if (auto s = mv->bind(1, shift).bind(2, o.id * chunk_span).bind(3, (o.id + 1) * chunk_span).run(); !s) return s;
    moved.push_back(ChunkMove{o.id, joined.id, shift});
    return {};
  };
  for (std::size_t i = kept; i-- > 0;) {
    const Chunk& o = chunks[i];
    if (events_of(o) == 0) continue;
    const std::int64_t by = (joined.min_pos - 1) - o.max_pos;
    if (auto s = move_into_joined(o, by); !s) return s;
    if (joined.max_pos < joined.min_pos) joined.max_pos = o.max_pos + by;
    joined.min_pos = o.min_pos + by;
  }
  for (std::size_t i = kept + 1; i < chunks.size(); ++i) {
    const Chunk& o = chunks[i];
    if (events_of(o) == 0) continue;
    const std::int64_t by = (joined.max_pos + 1) - o.min_pos;
    if (auto s = move_into_joined(o, by); !s) return s;
    joined.max_pos = o.max_pos + by;
  }
  joined.prev_token = chunks.front().prev_token;
  joined.reached_start = chunks.front().reached_start;
  for (const Chunk& o : chunks) {
    if (o.id == joined.id) continue;
    auto del = db.prepare("DELETE FROM chunks WHERE chunk_id = ?1");
    if (!del) return err(del);
    if (auto s = del->bind(1, o.id).run(); !s) return s;
  }
  chunk = joined;
  return {};
}

// The id of the newest chunk of the room older than `chunk_id`; nothing when there is none.
Result<std::optional<std::int64_t>> next_older_chunk(Database& db, const std::string& room_id, std::int64_t chunk_id) {
  auto st = db.prepare("SELECT MAX(chunk_id) FROM chunks WHERE room_id = ?1 AND chunk_id < ?2");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, chunk_id);
  auto row = st->step();
  if (!row) return err(row);
  if (!*row || st->is_null(0)) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(st->int64(0));
}

Result<std::int64_t> oldest_chunk(Database& db, const std::string& room_id) {
  auto st = db.prepare("SELECT MIN(chunk_id) FROM chunks WHERE room_id = ?1");
  if (!st) return err(st);
  st->bind(1, room_id);
  auto row = st->step();
  if (!row) return err(row);
  return *row && !st->is_null(0) ? st->int64(0) : std::int64_t{0};
}

Result<Chunk> new_chunk(Database& db, const std::string& room_id, const std::optional<std::string>& prev_token) {
  auto st = db.prepare("INSERT INTO chunks(room_id, prev_token, reached_start) VALUES (?1, ?2, 0)");
  if (!st) return err(st);
  if (auto s = st->bind(1, room_id).bind(2, prev_token).run(); !s) return std::unexpected(s.error());
  return Chunk{db.last_insert_rowid(), prev_token, false, 0, -1};
}

}  // namespace

namespace {
std::atomic<std::uint64_t> store_identities{0};
}  // namespace

EventCacheStore::EventCacheStore(std::unique_ptr<Database> db, Cipher cipher)
    : db_(std::move(db)), cipher_(std::move(cipher)), identity_(++store_identities) {}

Result<std::unique_ptr<EventCacheStore>> EventCacheStore::open(const std::filesystem::path& file, Cipher cipher) {
  auto db = Database::open(file, cache_migrations, page_cache_kib, Database::LogWrites::gathered);
  if (!db) return err(db);
  if (auto s = check_store_key(**db, cipher); !s) return std::unexpected(s.error());
  return std::unique_ptr<EventCacheStore>(new EventCacheStore(std::move(*db), std::move(cipher)));
}

Result<std::unique_ptr<EventCacheStore>> EventCacheStore::reader() const {
  auto db = db_->open_reader();
  if (!db) return err(db);
  return std::unique_ptr<EventCacheStore>(new EventCacheStore(std::move(*db), cipher_));
}

Status EventCacheStore::read(const std::function<Status()>& body) {
  std::lock_guard lock(mutex_);
  return db_->read_transaction(body);
}

Status EventCacheStore::write(const std::function<Status(EventCacheWriter&)>& body) {
  std::lock_guard lock(mutex_);
  EventCacheWriter writer(*this);
  auto done = db_->transaction([&] { return body(writer); });
  changes_.record(writer.changes_);
  // A write rolled back changed nothing of the events.
  if (done) edits_.record(writer.edits_);
  return done;
}

// One event as it is stored: its text as received, its decrypted form, and what its readers
// see of it (the decrypted form where there is one) for the relations index and redactions.
struct EventCacheWriter::Row {
  std::string_view event_id;
  std::string_view text;
  const json* decrypted = nullptr;
  std::string_view failure = "";  // never a null view: that would bind as NULL
  std::optional<Relation> relation;
  const json* redaction = nullptr;  // the event itself, when it is a redaction
  std::string_view sealed_text;     // `text` sealed already; empty: sealed when the row is written
};

namespace {

// Whether no two of the events have the same id.
bool distinct_ids(std::span<const ReceivedEvent> events) {
  std::vector<std::string_view> ids;
  ids.reserve(events.size());
  for (const auto& e : events) ids.push_back(e.event_id);
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

}  // namespace

// A room's event texts sealed, back to back, and whether its event ids are distinct: both made
// on the sealing thread, off the writer's.
struct EventCacheWriter::SealedTexts {
  std::string bytes;
  std::vector<std::size_t> ends;  // where each event's sealed text ends in `bytes`
  bool distinct = false;          // no two of the events have the same id

  void seal(const Cipher& cipher, std::span<const ReceivedEvent> events) {
    distinct = distinct_ids(events);
    std::size_t size = 0;
    for (const auto& e : events) size += cipher.sealed_size(e.text.size());
    bytes.clear();
    bytes.reserve(size);
    ends.clear();
    for (const auto& e : events) {
      cipher.seal_append(bytes, e.text, ctx_event);
      ends.push_back(bytes.size());
    }
  }
  [[nodiscard]] std::string_view at(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(begin, ends[i] - begin);
  }
};

// Seals the rooms' event texts on a thread of its own, at most `ahead` rooms ahead of the room
// whose rows are being written: the sealing overlaps the writing instead of adding to it, and
// only a few rooms' sealed texts are held at a time. A room the thread has not begun when its rows
// are due is sealed by the writer itself: the writer never waits on a thread that fell behind (as
// one does on a busy machine, woken late). The rooms come from `room(i)`, which may wait for room
// i to be handed over, and gives none after the last. The thread, once ahead by the whole window,
// sleeps until half of it is free again: the writer wakes it every few rooms, not for each (a
// wake-up costs the writer a system call and more than writing a small room's rows).
class EventCacheWriter::SealAhead {
 public:
  using Rooms = std::function<std::optional<SyncTimelineBatch>(std::size_t)>;
  SealAhead(const Cipher& cipher, const Rooms& room) : cipher_(cipher), room_(room) {
    thread_ = std::thread([this] { run(); });
  }
  ~SealAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    sealer_wake_.notify_one();
    thread_.join();
  }
  SealAhead(const SealAhead&) = delete;
  SealAhead& operator=(const SealAhead&) = delete;

  // Room i's sealed texts, `events` being its events: sealed here unless the thread began them,
  // else once the thread is done (what sealing threw there is thrown here); nullptr when the
  // thread found that the rooms ended before room i. Taking room i hands the rooms before it
  // back: their texts are written.
  const SealedTexts* take(std::size_t i, std::span<const ReceivedEvent> events) {
    SealedTexts& slot = slots_[i % ahead];
    std::unique_lock lock(mutex_);
    taken_ = i;
    if (sealer_asleep_ && next_ + ahead / 2 <= taken_ + ahead) sealer_wake_.notify_one();
    if (next_ == i) {
      next_ = i + 1;
      lock.unlock();
      slot.seal(cipher_, events);
      return &slot;
    }
    writer_waiting_for_ = i + 1;
    sealed_.wait(lock, [&] { return holds_[i % ahead] == i + 1 || failure_ || ended_; });
    writer_waiting_for_ = 0;
    if (holds_[i % ahead] == i + 1) return &slot;
    if (failure_) std::rethrow_exception(failure_);
    return nullptr;
  }

 private:
  static constexpr std::size_t ahead = 8;

  void run() {
    try {
      for (;;) {
        std::size_t i = 0;
        {
          std::unique_lock lock(mutex_);
          if (!stopping_ && next_ >= taken_ + ahead) {
            sealer_asleep_ = true;
            sealer_wake_.wait(lock, [&] { return stopping_ || next_ + ahead / 2 <= taken_ + ahead; });
            sealer_asleep_ = false;
          }
          if (stopping_) break;
          i = next_++;
        }
        auto room = room_(i);
        if (!room) break;
        slots_[i % ahead].seal(cipher_, room->events);
        bool writer_waits = false;
        {
          std::lock_guard lock(mutex_);
          holds_[i % ahead] = i + 1;
          writer_waits = writer_waiting_for_ == i + 1;
        }
        if (writer_waits) sealed_.notify_one();
      }
      std::lock_guard lock(mutex_);
      ended_ = true;
      sealed_.notify_one();
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      sealed_.notify_one();
    }
  }

  const Cipher& cipher_;
  const Rooms& room_;
  std::array<SealedTexts, ahead> slots_;
  std::mutex mutex_;
  std::condition_variable sealer_wake_;  // the thread: the window has room again, or stop
  std::condition_variable sealed_;       // the writer: the room it waits for is sealed, or none will be
  bool sealer_asleep_ = false;
  std::size_t writer_waiting_for_ = 0;   // 1 + the room the writer waits for; 0: it does not wait
  std::size_t taken_ = 0;  // the room being written; the slots of the rooms before it are free
  std::size_t next_ = 0;   // the first room neither the thread nor the writer has begun to seal
  std::array<std::size_t, ahead> holds_{};  // 1 + the room whose texts the thread sealed into each slot
  bool stopping_ = false;
  bool ended_ = false;  // room(i) gave none
  std::exception_ptr failure_;
  std::thread thread_;
};

void SyncTimelineFeed::push(std::string room_id, std::span<const ReceivedEvent> events, bool limited,
                            std::optional<std::string> prev_batch) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || stopped_) return;
    rooms_.push_back(Room{std::move(room_id), events, limited, std::move(prev_batch)});
  }
  changed_.notify_all();
}

void SyncTimelineFeed::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void SyncTimelineFeed::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

std::optional<SyncTimelineBatch> SyncTimelineFeed::wait(std::size_t i) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || closed_ || i < rooms_.size(); });
  if (stopped_ || i >= rooms_.size()) return std::nullopt;
  const Room& room = rooms_[i];
  return SyncTimelineBatch{room.room_id, room.events, room.limited, room.prev_batch};
}

namespace {

// What readers find when they serialise a value: never an exception, even for a string that is
// no UTF-8 (built in code; parsed text cannot hold one).
std::string serialised(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

Result<bool> EventCacheWriter::insert_event(const std::string& room_id, const std::string& event_id, std::int64_t chunk_id,
                                            std::int64_t pos, const TimelineEvent& e) {
  // Serialising and reading back recurse: an event nested deeper than the sync door lets through
  // is not kept (events that came another way were never checked at that door).
  if (json_value_depth(e.raw, max_json_nesting) > max_json_nesting ||
      (e.decrypted && json_value_depth(*e.decrypted, max_json_nesting) > max_json_nesting)) {
    spdlog::debug("event cache: skipped an event of {} that nests too deeply", room_id);
    return false;
  }
  const std::string text = serialised(e.raw);
  const json& seen = e.event();
  Row row{event_id, text, e.decrypted ? &*e.decrypted : nullptr, e.decryption_failure, relation_of(seen)};
  if (json_string_view(seen, "type") == "m.room.redaction") row.redaction = &seen;
  return insert_row(room_id, chunk_id, pos, row);
}

Result<bool> EventCacheWriter::insert_row(const std::string& room_id, std::int64_t chunk_id, std::int64_t pos, const Row& row) {
  auto& db = *store_.db_;
  // An event already cached (in any chunk) is never stored twice; the conflict answers "not new"
  // without a lookup of its own.
  if (!insert_) {
    auto st = db.prepare(
        "INSERT INTO events(room_id, event_id, place, event, decrypted, failure) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT(room_id, event_id) DO NOTHING");
    if (!st) return err(st);
    insert_.emplace(std::move(*st));
  }
  // Bound without copies: the views and the writer's buffers stay put until the row is written.
  auto& st = *insert_;
  std::string_view sealed = row.sealed_text;
  if (sealed.empty()) {
    store_.cipher_.seal_to(sealed_event_, row.text, ctx_event);
    sealed = sealed_event_;
  }
  if (!fits_place(chunk_id, pos)) return fail(ErrorKind::store, "a chunk of the event cache holds too many events");
  st.bind_view(1, room_id).bind_view(2, row.event_id).bind(3, place_of(chunk_id, pos)).bind_blob_view(4, sealed);
  if (row.decrypted) {
    store_.cipher_.seal_to(sealed_decrypted_, serialised(*row.decrypted), ctx_decrypted);
    st.bind_blob_view(5, sealed_decrypted_);
  } else {
    st.bind_null(5);
  }
  st.bind_view(6, row.failure);
  if (auto s = st.run(); !s) {
    st.reset();  // kept for the next row: not left pending when the transaction rolls back
    return std::unexpected(s.error());
  }
  if (db.changes() == 0) return false;
  edits_.touch(room_id, row.event_id);
  if (row.relation && !row.relation->event_id.empty()) {
    if (auto s = index_relation(room_id, row.event_id, row.relation->rel_type, row.relation->event_id); !s) return std::unexpected(s.error());
  }
  if (row.redaction) {
    if (auto s = apply_redaction(room_id, *row.redaction); !s) return std::unexpected(s.error());
  }
  return true;
}

namespace {

// The statement inserting `rows` new rows of one room: ?1 its id, then each row's id, place,
// sealed text and failure. OR IGNORE: a statement that cannot fail halfway keeps no journal of
// the pages it changes (a copy of each, a sixth of the writer's work); the rows it left out are
// looked at afterwards.
std::string insert_rows_sql(std::size_t rows) {
  std::string sql = "INSERT OR IGNORE INTO events(room_id, event_id, place, event, decrypted, failure) VALUES ";
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t p = 2 + 4 * i;
    if (i > 0) sql += ',';
    sql += "(?1,?" + std::to_string(p) + ",?" + std::to_string(p + 1) + ",?" + std::to_string(p + 2) + ",NULL,?" + std::to_string(p + 3) + ')';
  }
  return sql;
}

}  // namespace

Status EventCacheWriter::insert_new_rows(const std::string& room_id, std::int64_t chunk_id, std::int64_t first_pos,
                                         const std::vector<Row>& rows) {
  if (rows.empty()) return {};
  if (!fits_place(chunk_id, first_pos) || !fits_place(chunk_id, first_pos + static_cast<std::int64_t>(rows.size()) - 1)) {
    return fail(ErrorKind::store, "a chunk of the event cache holds too many events");
  }
  // One statement per block of 2^k rows, the largest that fits what is left: a statement's
  // cursors are opened once for its block instead of once per row.
  for (std::size_t done = 0; done < rows.size();) {
    std::size_t k = insert_many_.size() - 1;
    while ((std::size_t{1} << k) > rows.size() - done) --k;
    const std::size_t n = std::size_t{1} << k;
    auto& slot = insert_many_[k];
    if (!slot) {
      auto st = store_.db_->prepare(insert_rows_sql(n));
      if (!st) return err(st);
      slot.emplace(std::move(*st));
    }
    auto& st = *slot;
    st.bind_view(1, room_id);
    for (std::size_t i = 0; i < n; ++i) {
      const Row& row = rows[done + i];
      const int p = static_cast<int>(2 + 4 * i);
      st.bind_view(p, row.event_id)
          .bind(p + 1, place_of(chunk_id, first_pos + static_cast<std::int64_t>(done + i)))
          .bind_blob_view(p + 2, row.sealed_text)
          .bind_view(p + 3, row.failure);
    }
    if (auto s = st.run(); !s) {
      st.reset();
      return s;
    }
    if (store_.db_->changes() != static_cast<int>(n)) {
      // Rows left out are what the one-row insert does with them: an event whose id is stored
      // already is skipped (never met, as the rows are new); anything else the table refused (a
      // place taken, a value missing) fails the write.
      auto stored = store_.db_->prepare("SELECT 1 FROM events WHERE room_id = ?1 AND event_id = ?2");
      if (!stored) return err(stored);
      for (std::size_t i = 0; i < n; ++i) {
        stored->reset();
        stored->bind_view(1, room_id).bind_view(2, rows[done + i].event_id);
        auto found = stored->step();
        if (!found) return err(found);
        if (!*found) return fail(ErrorKind::store, "the event cache refused an event of " + room_id);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      const Row& row = rows[done + i];
      edits_.touch(room_id, row.event_id);
      if (!row.relation || row.relation->event_id.empty()) continue;
      if (auto s = index_relation(room_id, row.event_id, row.relation->rel_type, row.relation->event_id); !s) return s;
    }
    done += n;
  }
  return {};
}

Status EventCacheWriter::index_relation(const std::string& room_id, const std::string& event_id, const json& event) {
  auto rel = relation_of(event);
  if (!rel || rel->event_id.empty()) return {};
  return index_relation(room_id, event_id, rel->rel_type, rel->event_id);
}

Status EventCacheWriter::index_relation(const std::string& room_id, std::string_view event_id, std::string_view rel_type,
                                        std::string_view target) {
  auto r = store_.db_->prepare("INSERT OR REPLACE INTO relations(room_id, event_id, rel_type, target) VALUES (?1, ?2, ?3, ?4)");
  if (!r) return err(r);
  return r->bind(1, room_id).bind(2, event_id).bind(3, rel_type).bind(4, target).run();
}

Status EventCacheWriter::apply_redaction(const std::string& room_id, const json& redaction) {
  changes_.rooms.insert(room_id);
  auto target = redaction_target(redaction);
  if (!target) return {};
  auto& db = *store_.db_;
  auto st = db.prepare("SELECT event, decrypted FROM events WHERE room_id = ?1 AND event_id = ?2");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, *target);
  auto row = st->step();
  if (!row) return err(row);
  if (!*row) return {};  // not cached: the server sends it redacted when it is paginated in
  auto raw = store_.cipher_.open(st->text(0), ctx_event);
  if (!raw) return err(raw);
  auto event = json::parse(*raw, nullptr, false);
  if (!event.is_object()) return {};
  // A store written before the door checks may hold a type that is no string: redaction drops it
  // rather than fail on it.
  if (json_member(event, "type") && !json_string_view(event, "type")) event.erase("type");
  auto up = db.prepare("UPDATE events SET event = ?3, decrypted = NULL, failure = '' WHERE room_id = ?1 AND event_id = ?2");
  if (!up) return err(up);
  if (auto s = up->bind(1, room_id).bind(2, *target).bind_blob(3, store_.cipher_.seal(serialised(redact_event(event, redaction)), ctx_event)).run(); !s) {
    return s;
  }
  edits_.touch(room_id, *target);
  auto rel = db.prepare("DELETE FROM relations WHERE room_id = ?1 AND event_id = ?2");
  if (!rel) return err(rel);
  return rel->bind(1, room_id).bind(2, *target).run();
}

namespace {

// The chunk a sync batch goes to: the room's newest, or a new one when the batch is limited
// (unless its first event is cached already, as when a batch is applied a second time).
// `first_events` (when given) says whether the room had no chunk, so no event cached: a room's
// events always lie in one of its chunks, which go only once their events moved to another.
Result<Chunk> sync_chunk(Database& db, const std::string& room_id, std::optional<std::string_view> first_event_id, bool limited,
                         const std::optional<std::string>& prev_batch, bool* first_events = nullptr) {
  auto latest = latest_chunk(db, room_id);
  if (!latest) return err(latest);
  if (first_events) *first_events = !*latest;
  if (!*latest) return new_chunk(db, room_id, prev_batch);  // nothing of the room is cached to replay
  bool replay = false;
  if (first_event_id) {
    auto first = chunk_of(db, room_id, std::string(*first_event_id));
    if (!first) return err(first);
    replay = first->has_value();
  }
  if (limited && !replay) return new_chunk(db, room_id, prev_batch);
  return **latest;
}

}  // namespace

Status EventCacheWriter::append_sync_timeline(const std::string& room_id, const std::vector<TimelineEvent>& events, bool limited,
                                              const std::optional<std::string>& prev_batch) {
  changes_.rooms.insert(room_id);
  auto& db = *store_.db_;
  auto c = sync_chunk(db, room_id, events.empty() ? std::nullopt : std::optional<std::string_view>(events.front().event_id()), limited, prev_batch);
  if (!c) return err(c);
  Chunk chunk = *c;
  for (const auto& e : events) {
    auto event_id = e.event_id();
    if (event_id.empty()) continue;
    auto inserted = insert_event(room_id, event_id, chunk.id, chunk.max_pos + 1, e);
    if (!inserted) return std::unexpected(inserted.error());
    if (*inserted) ++chunk.max_pos;
  }
  if (chunk.max_pos < chunk.min_pos) chunk.min_pos = chunk.max_pos + 1;
  return save_chunk(db, chunk);
}

Status EventCacheWriter::append_sync_timeline(const std::string& room_id, const std::vector<ReceivedEvent>& events, bool limited,
                                              const std::optional<std::string>& prev_batch) {
  return append_received(SyncTimelineBatch{room_id, events, limited, prev_batch}, nullptr);
}

namespace {
// Below this many events an answer's texts are sealed as its rows are written: a thread of their
// own would cost more than it saves.
constexpr std::size_t seal_ahead_events = 512;
}  // namespace

Status EventCacheWriter::append_sync_timelines(const std::vector<SyncTimelineBatch>& rooms) {
  std::size_t events = 0;
  for (const auto& room : rooms) events += room.events.size();
  if (rooms.size() < 2 || events < seal_ahead_events) {
    for (const auto& room : rooms) {
      if (auto s = append_received(room, nullptr); !s) return s;
    }
    return {};
  }
  return append_sealed_ahead([&rooms](std::size_t i) -> std::optional<SyncTimelineBatch> {
    if (i >= rooms.size()) return std::nullopt;
    return rooms[i];
  });
}

Status EventCacheWriter::append_sync_timelines(SyncTimelineFeed& feed) {
  return append_sealed_ahead([&feed](std::size_t i) { return feed.wait(i); }, &feed);
}

Status EventCacheWriter::append_sealed_ahead(const std::function<std::optional<SyncTimelineBatch>(std::size_t)>& room,
                                             SyncTimelineFeed* feed) {
  SealAhead ahead(store_.cipher_, room);
  // A row that fails (or throws) ends the feed before the sealing thread, which may be waiting
  // on it, is waited for.
  struct Stop {
    SyncTimelineFeed* feed;
    bool done = false;
    ~Stop() {
      if (feed && !done) feed->stop();
    }
  } stop{feed};
  for (std::size_t i = 0;; ++i) {
    auto next = room(i);
    if (!next) break;
    const SealedTexts* sealed = ahead.take(i, next->events);
    if (!sealed) break;  // the rooms ended meanwhile (a feed stopped)
    if (auto s = append_received(*next, sealed); !s) return s;
  }
  stop.done = true;
  return {};
}

Status EventCacheWriter::append_received(const SyncTimelineBatch& room, const SealedTexts* sealed) {
  const std::string& room_id = room.room_id;
  const auto& events = room.events;
  changes_.rooms.insert(room_id);
  auto& db = *store_.db_;
  bool first_events = false;
  auto c = sync_chunk(db, room_id, events.empty() ? std::nullopt : std::optional<std::string_view>(events.front().event_id), room.limited,
                      room.prev_batch, &first_events);
  if (!c) return err(c);
  Chunk chunk = *c;
  // The room's first events, sealed ahead and no two alike, cannot meet a stored row: they are
  // written several at a time, up to the next row that needs one of its own (decrypted, or a
  // redaction, which must find the rows before it).
  const bool together = sealed && first_events && sealed->distinct;
  std::vector<Row> run;
  auto write_run = [&]() -> Status {
    if (auto s = insert_new_rows(room_id, chunk.id, chunk.max_pos + 1, run); !s) return s;
    chunk.max_pos += static_cast<std::int64_t>(run.size());
    run.clear();
    return {};
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    const ReceivedEvent& e = events[i];
    Row row{e.event_id, e.text, e.decrypted(), e.extra ? std::string_view(e.extra->decryption_failure) : std::string_view("")};
    if (sealed) row.sealed_text = sealed->at(i);
    json parsed;
    if (const json* decrypted = e.decrypted()) {
      row.relation = relation_of(*decrypted);
      if (json_string_view(*decrypted, "type") == "m.room.redaction") row.redaction = decrypted;
    } else {
      if (const json* r = e.relates_to()) row.relation = relation_of(json{{"content", {{"m.relates_to", *r}}}});
      if (e.type == "m.room.redaction") {
        if (!e.parsed()) parsed = api::parse_received_event(e);
        row.redaction = e.parsed() ? e.parsed() : &parsed;
      }
    }
    if (together && !row.decrypted && !row.redaction) {
      run.push_back(std::move(row));
      continue;
    }
    if (auto s = write_run(); !s) return s;
    auto inserted = insert_row(room_id, chunk.id, chunk.max_pos + 1, row);
    if (!inserted) return std::unexpected(inserted.error());
    if (*inserted) {
      ++chunk.max_pos;
    } else if (e.text.find("\"m.relations\"") != std::string_view::npos) {
      // A cached event served again: its thread summary is as the homeserver counts now.
      if (!e.parsed()) parsed = api::parse_received_event(e);
      if (auto refreshed = refresh_thread_summary(room_id, e.parsed() ? *e.parsed() : parsed); !refreshed) return err(refreshed);
    }
  }
  if (auto s = write_run(); !s) return s;
  if (chunk.max_pos < chunk.min_pos) chunk.min_pos = chunk.max_pos + 1;
  return save_chunk(db, chunk);
}

Result<bool> EventCacheWriter::refresh_thread_summary(const std::string& room_id, const json& event) {
  const json* summary = json_path(event, {"unsigned", "m.relations", "m.thread"});
  if (!summary || !summary->is_object()) return false;
  const std::string event_id = json_string(event, "event_id");
  if (event_id.empty()) return false;
  auto& db = *store_.db_;
  auto st = db.prepare("SELECT event, decrypted FROM events WHERE room_id = ?1 AND event_id = ?2");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, event_id);
  auto row = st->step();
  if (!row) return err(row);
  if (!*row) return false;
  // The summary goes into the form readers take it from: the decrypted event when there is one.
  auto with_summary = [&](const json& stored) -> std::optional<json> {
    if (!stored.is_object()) return std::nullopt;
    const json* held = json_path(stored, {"unsigned", "m.relations", "m.thread"});
    if (held && *held == *summary) return std::nullopt;
    json out = stored;
    json& u = out["unsigned"];
    if (!u.is_object()) u = json::object();
    json& relations = u["m.relations"];
    if (!relations.is_object()) relations = json::object();
    relations["m.thread"] = *summary;
    return out;
  };
  auto raw_text = store_.cipher_.open(st->text(0), ctx_event);
  if (!raw_text) return err(raw_text);
  const json raw = json_parse_bounded(*raw_text);
  std::optional<json> decrypted;
  if (!st->is_null(1)) {
    auto dec = store_.cipher_.open(st->text(1), ctx_decrypted);
    if (!dec) return err(dec);
    decrypted = json_parse_bounded(*dec);
  }
  std::optional<json> new_raw = with_summary(raw);
  std::optional<json> new_decrypted = decrypted ? with_summary(*decrypted) : std::nullopt;
  if (!new_raw && !new_decrypted) return false;
  if (new_raw) {
    auto up = db.prepare("UPDATE events SET event = ?3 WHERE room_id = ?1 AND event_id = ?2");
    if (!up) return err(up);
    if (auto s = up->bind(1, room_id).bind(2, event_id).bind_blob(3, store_.cipher_.seal(serialised(*new_raw), ctx_event)).run(); !s)
      return std::unexpected(s.error());
  }
  if (new_decrypted) {
    auto up = db.prepare("UPDATE events SET decrypted = ?3 WHERE room_id = ?1 AND event_id = ?2");
    if (!up) return err(up);
    if (auto s = up->bind(1, room_id).bind(2, event_id).bind_blob(3, store_.cipher_.seal(serialised(*new_decrypted), ctx_decrypted)).run(); !s)
      return std::unexpected(s.error());
  }
  changes_.rooms.insert(room_id);
  edits_.touch(room_id, event_id);
  return true;
}

Result<BackPaginationOutcome> EventCacheWriter::apply_back_pagination(const std::string& room_id, const std::string& from_token,
                                                                      const std::vector<TimelineEvent>& events,
                                                                      const std::optional<std::string>& end_token,
                                                                      std::size_t left_out) {
  changes_.rooms.insert(room_id);
  auto& db = *store_.db_;
  BackPaginationOutcome outcome;
  auto latest = latest_chunk(db, room_id);
  if (!latest) return err(latest);
  if (!*latest || (*latest)->prev_token != std::optional<std::string>(from_token)) {
    outcome.reset = true;
    return outcome;
  }
  Chunk chunk = **latest;
  // The page's copies of events cached already carry their threads' summaries as they are now.
  for (const auto& e : events)
    if (auto refreshed = refresh_thread_summary(room_id, e.raw); !refreshed) return err(refreshed);
  bool joined = false;
  for (const auto& e : events) {
    if (e.event_id().empty()) continue;
    auto existing = chunk_of(db, room_id, e.event_id());
    if (!existing) return err(existing);
    if (existing->has_value()) {
      if (**existing == chunk.id) continue;  // the same event on both sides of a page boundary
      // Reached an older chunk: the gap is closed; join that chunk (and any between) before this one.
      std::vector<ChunkMove> moved;
      if (auto s = join_older_chunks(db, room_id, chunk, **existing, moved); !s) return std::unexpected(s.error());
      for (const ChunkMove& m : moved) edits_.move(room_id, m);
      joined = true;
      break;
    }
    auto inserted = insert_event(room_id, e.event_id(), chunk.id, chunk.min_pos - 1, e);
    if (!inserted) return std::unexpected(inserted.error());
    if (!*inserted) continue;
    --chunk.min_pos;
    if (chunk.max_pos < chunk.min_pos) chunk.max_pos = chunk.min_pos;
    outcome.added.push_back(e);
  }
  if (!joined) {
    if (!end_token || (events.empty() && left_out == 0) || *end_token == from_token) {
      chunk.prev_token.reset();
      chunk.reached_start = true;
      // The server's history ended before it met the older events this device holds: they stay,
      // beneath the pages, instead of being hidden behind a gap that can never be filled.
      auto oldest = oldest_chunk(db, room_id);
      if (!oldest) return err(oldest);
      if (*oldest < chunk.id) {
        std::vector<ChunkMove> moved;
        if (auto s = join_older_chunks(db, room_id, chunk, *oldest, moved); !s) return std::unexpected(s.error());
        for (const ChunkMove& m : moved) edits_.move(room_id, m);
        chunk.prev_token.reset();  // the server has nothing older, whatever the joined chunks last held
        chunk.reached_start = true;
        joined = true;
      }
    } else {
      chunk.prev_token = end_token;
    }
  }
  outcome.gap_closed = joined;
  outcome.reached_start = chunk.reached_start;
  if (auto s = save_chunk(db, chunk); !s) return std::unexpected(s.error());
  return outcome;
}

Result<bool> EventCacheWriter::close_gap(const std::string& room_id) {
  changes_.rooms.insert(room_id);
  auto& db = *store_.db_;
  auto latest = latest_chunk(db, room_id);
  if (!latest) return err(latest);
  if (!*latest) return false;
  Chunk chunk = **latest;
  auto older = next_older_chunk(db, room_id, chunk.id);
  if (!older) return err(older);
  if (!*older) return false;
  std::vector<ChunkMove> moved;
  if (auto s = join_older_chunks(db, room_id, chunk, **older, moved); !s) return std::unexpected(s.error());
  for (const ChunkMove& m : moved) edits_.move(room_id, m);
  if (auto s = save_chunk(db, chunk); !s) return std::unexpected(s.error());
  return true;
}

Status EventCacheWriter::set_applied_batch(const std::string& next_batch) {
  auto st = store_.db_->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('applied_batch', ?1)");
  if (!st) return err(st);
  return st->bind(1, next_batch).run();
}

Result<std::optional<TimelineEvent>> EventCacheStore::read_row(Statement& st, const std::string& room_id) {
  auto raw = cipher_.open(st.view(0), ctx_event);
  if (!raw) return err(raw);
  auto event = read_stored_event(*raw, ctx_event, room_id);
  if (!event) return std::optional<TimelineEvent>();
  TimelineEvent e;
  e.raw = std::move(*event);
  if (!st.is_null(1)) {
    auto dec = cipher_.open(st.view(1), ctx_decrypted);
    if (!dec) return err(dec);
    auto decrypted = read_stored_event(*dec, ctx_decrypted, room_id);
    if (!decrypted) return std::optional<TimelineEvent>();
    e.decrypted = std::move(*decrypted);
  }
  e.decryption_failure = st.text(2);
  return std::optional<TimelineEvent>(std::move(e));
}

Result<std::vector<TimelineEvent>> EventCacheStore::read_events(Statement& st, const std::string& room_id) {
  std::vector<TimelineEvent> out;
  for (;;) {
    auto row = st.step();
    if (!row) return err(row);
    if (!*row) break;
    auto e = read_row(st, room_id);
    if (!e) return err(e);
    if (*e) out.push_back(std::move(**e));
  }
  return out;
}

Result<std::vector<TimelineEvent>> EventCacheStore::cached_events(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare(
      "SELECT event, decrypted, failure FROM events WHERE place >= (SELECT MAX(chunk_id) FROM chunks WHERE room_id = ?1) * 4294967296 "
      "AND place < (SELECT MAX(chunk_id) + 1 FROM chunks WHERE room_id = ?1) * 4294967296 ORDER BY place");
  if (!st) return err(st);
  st->bind(1, room_id);
  return read_events(*st, room_id);
}

Result<std::vector<TimelineEvent>> EventCacheStore::latest_events(const std::string& room_id, int limit) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare(
      "SELECT event, decrypted, failure FROM events WHERE place >= (SELECT MAX(chunk_id) FROM chunks WHERE room_id = ?1) * 4294967296 "
      "AND place < (SELECT MAX(chunk_id) + 1 FROM chunks WHERE room_id = ?1) * 4294967296 ORDER BY place DESC LIMIT ?2");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, std::int64_t{limit});
  auto events = read_events(*st, room_id);
  if (events) std::reverse(events->begin(), events->end());
  return events;
}

Result<NewestChunk> EventCacheStore::newest_chunk(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  NewestChunk out;
  out.seen = edits_.now();
  auto chunk = latest_chunk(*db_, room_id);
  if (!chunk) return err(chunk);
  if (!*chunk) return out;
  out.chunk_id = (*chunk)->id;
  auto st = db_->prepare("SELECT event, decrypted, failure, place FROM events WHERE place >= ?1 AND place < ?2 ORDER BY place");
  if (!st) return err(st);
  st->bind(1, out.chunk_id * chunk_span).bind(2, (out.chunk_id + 1) * chunk_span);
  for (;;) {
    auto row = st->step();
    if (!row) return err(row);
    if (!*row) break;
    auto e = read_row(*st, room_id);
    if (!e) return err(e);
    if (*e) out.events.push_back(PlacedEvent{st->int64(3), std::move(**e)});
  }
  return out;
}

Result<EventEdits> EventCacheStore::edits_since(const std::string& room_id, std::uint64_t seen) {
  std::lock_guard lock(mutex_);
  EventEdits out;
  out.seen = edits_.now();
  EventEditLog::Since since = edits_.since(room_id, seen);
  out.complete = since.complete;
  if (!out.complete) return out;
  auto chunk = latest_chunk(*db_, room_id);
  if (!chunk) return err(chunk);
  out.chunk_id = *chunk ? (*chunk)->id : 0;
  out.moves = std::move(since.moves);
  if (since.event_ids.empty()) return out;
  auto st = db_->prepare("SELECT event, decrypted, failure, place FROM events WHERE room_id = ?1 AND event_id = ?2");
  if (!st) return err(st);
  for (std::string& id : since.event_ids) {
    st->reset();
    st->bind(1, room_id).bind(2, id);
    auto row = st->step();
    if (!row) return err(row);
    std::optional<TimelineEvent> e;
    if (*row) {
      auto read = read_row(*st, room_id);
      if (!read) return err(read);
      e = std::move(*read);
    }
    if (e) {
      out.events.push_back(PlacedEvent{st->int64(3), std::move(*e)});
    } else {
      out.gone.push_back(std::move(id));
    }
  }
  std::sort(out.events.begin(), out.events.end(), [](const PlacedEvent& a, const PlacedEvent& b) { return a.place < b.place; });
  return out;
}

Result<PaginationState> EventCacheStore::pagination_state(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  auto c = latest_chunk(*db_, room_id);
  if (!c) return err(c);
  if (!*c) return PaginationState{};
  return PaginationState{true, (*c)->prev_token, (*c)->reached_start};
}

Result<std::vector<std::string>> EventCacheStore::rooms_with_gaps() {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT room_id FROM chunks GROUP BY room_id HAVING COUNT(*) > 1 ORDER BY room_id");
  if (!st) return err(st);
  std::vector<std::string> out;
  for (;;) {
    auto row = st->step();
    if (!row) return err(row);
    if (!*row) break;
    out.push_back(st->text(0));
  }
  return out;
}

Result<std::optional<TimelineEvent>> EventCacheStore::event(const std::string& room_id, const std::string& event_id) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT event, decrypted, failure FROM events WHERE room_id = ?1 AND event_id = ?2");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, event_id);
  auto events = read_events(*st, room_id);
  if (!events) return err(events);
  if (events->empty()) return std::optional<TimelineEvent>();
  return std::optional<TimelineEvent>(std::move(events->front()));
}

Result<std::vector<PlacedEvent>> EventCacheStore::newest_chunk_events(const std::string& room_id,
                                                                     const std::vector<std::string>& event_ids) {
  std::lock_guard lock(mutex_);
  std::vector<PlacedEvent> out;
  auto chunk = latest_chunk(*db_, room_id);
  if (!chunk) return err(chunk);
  if (!*chunk || event_ids.empty()) return out;
  auto st = db_->prepare("SELECT event, decrypted, failure, place FROM events WHERE room_id = ?1 AND event_id = ?2");
  if (!st) return err(st);
  const std::int64_t first = place_of((*chunk)->id, -pos_offset);
  const std::int64_t end = first + chunk_span;
  for (const std::string& id : event_ids) {
    st->reset();
    st->bind(1, room_id).bind(2, id);
    auto row = st->step();
    if (!row) return err(row);
    if (!*row) continue;
    const std::int64_t place = st->int64(3);
    if (place < first || place >= end) continue;
    if (std::any_of(out.begin(), out.end(), [&](const PlacedEvent& e) { return e.place == place; })) continue;
    auto raw = cipher_.open(st->view(0), ctx_event);
    if (!raw) return err(raw);
    auto event = read_stored_event(*raw, ctx_event, room_id);
    if (!event) continue;
    PlacedEvent placed{place, {}};
    placed.event.raw = std::move(*event);
    if (!st->is_null(1)) {
      auto dec = cipher_.open(st->view(1), ctx_decrypted);
      if (!dec) return err(dec);
      auto decrypted = read_stored_event(*dec, ctx_decrypted, room_id);
      if (!decrypted) continue;
      placed.event.decrypted = std::move(*decrypted);
    }
    placed.event.decryption_failure = st->text(2);
    out.push_back(std::move(placed));
  }
  std::sort(out.begin(), out.end(), [](const PlacedEvent& a, const PlacedEvent& b) { return a.place < b.place; });
  return out;
}

Result<bool> EventCacheStore::contains(const std::string& room_id, const std::string& event_id) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT 1 FROM events WHERE room_id = ?1 AND event_id = ?2");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, event_id);
  return st->step();
}

Result<std::vector<TimelineEvent>> EventCacheStore::related_events(const std::string& room_id, const std::string& target, const std::string& rel_type) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare(
      "SELECT e.event, e.decrypted, e.failure FROM relations r JOIN events e ON e.room_id = r.room_id AND e.event_id = r.event_id "
      "WHERE r.room_id = ?1 AND r.target = ?2 AND (?3 = '' OR r.rel_type = ?3) ORDER BY e.place");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, target).bind(3, rel_type);
  return read_events(*st, room_id);
}

Result<std::vector<TimelineEvent>> EventCacheStore::undecryptable_events(const std::string& room_id,
                                                                         const std::vector<std::string>& session_ids) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT event, decrypted, failure FROM events WHERE room_id = ?1 AND failure != '' ORDER BY place");
  if (!st) return err(st);
  st->bind(1, room_id);
  auto events = read_events(*st, room_id);
  if (!events || session_ids.empty()) return events;
  std::erase_if(*events, [&](const TimelineEvent& e) {
    auto content = json_object(e.raw, "content");
    auto session = content ? json_string(*content, "session_id") : std::string();
    return std::find(session_ids.begin(), session_ids.end(), session) == session_ids.end();
  });
  return events;
}

Result<std::vector<TimelineEvent>> EventCacheStore::store_decrypted(const std::string& room_id,
                                                                    const std::vector<std::pair<std::string, json>>& decrypted) {
  std::vector<TimelineEvent> updated;
  auto written = write([&](EventCacheWriter& w) -> Status {
    w.changes_.rooms.insert(room_id);
    auto& db = *db_;
    for (const auto& [event_id, event] : decrypted) {
      // A sender's payload nested past the bound is never written out (serialising it recurses).
      if (json_value_depth(event, max_json_nesting) > max_json_nesting) {
        spdlog::debug("event cache: left a decrypted event of {} undecrypted: it nests deeper than {} levels", room_id, max_json_nesting);
        continue;
      }
      auto st = db.prepare("SELECT event FROM events WHERE room_id = ?1 AND event_id = ?2 AND failure != ''");
      if (!st) return err(st);
      st->bind(1, room_id).bind(2, event_id);
      auto row = st->step();
      if (!row) return err(row);
      if (!*row) continue;  // decrypted already, redacted meanwhile, or never cached
      auto raw = cipher_.open(st->view(0), ctx_event);
      if (!raw) return err(raw);
      auto stored = read_stored_event(*raw, ctx_event, room_id);
      if (!stored) continue;
      TimelineEvent e;
      e.raw = std::move(*stored);
      e.decrypted = with_outer_fields(e.raw, event);
      auto up = db.prepare("UPDATE events SET decrypted = ?3, failure = '' WHERE room_id = ?1 AND event_id = ?2");
      if (!up) return err(up);
      if (auto s = up->bind(1, room_id).bind(2, event_id).bind_blob(3, cipher_.seal(e.decrypted->dump(), ctx_decrypted)).run(); !s) return s;
      if (auto s = w.index_relation(room_id, event_id, *e.decrypted); !s) return s;
      w.edits_.touch(room_id, event_id);
      updated.push_back(std::move(e));
    }
    return {};
  });
  if (!written) return std::unexpected(written.error());
  return updated;
}

Result<std::optional<std::string>> EventCacheStore::applied_batch() {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT value FROM meta WHERE key = 'applied_batch'");
  if (!st) return err(st);
  auto row = st->step();
  if (!row) return err(row);
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(st->text(0));
}

}  // namespace mx::store
