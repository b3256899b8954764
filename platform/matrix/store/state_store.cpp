/*
 * Keeps rooms, their state, account data, receipts, presence, custom values and the send queue in
 * one SQLite file; event text, summaries and custom values are sealed, while ids, types and counts
 * stay plain so that SQL can look up and sort by them. Changes go through write, which holds
 * mutex_, runs one transaction and lends its body a StateWriter that notes the rooms it touches in
 * changes_. The store's own reads take mutex_ themselves, and the unlocked variants serve both
 * them and the writer. Shared helpers turn rows back into objects after opening what was sealed.
 */
#include "mx/store/state_store.h"

#include "mx/events/events.h"
#include "mx/store/key_check.h"
#include "mx/store/stored_event.h"

namespace mx::store {
namespace {

// Pages SQLite keeps in memory: the room-list read goes through every room's state once at start,
// and later reads touch only changed rooms, so a bounded cache costs little over the OS's.
constexpr std::int64_t page_cache_kib = 1024;

using json = nlohmann::json;

// Later entries build on the tables of earlier ones: the send_queue_event index needs the first
// entry's send_queue, and member_lists refers to its rooms.
const std::vector<Database::Migration> state_migrations = {
    [](Database& db) {
      // account_data has no reference to rooms because an empty room_id stands for data that
      // belongs to no room, and an enforced reference would refuse that row. send_queue has none
      // either, so an echo can be stored for a room without a row here, and deleting a room leaves
      // its echoes.
      return db.exec(R"sql(
        CREATE TABLE meta (key TEXT PRIMARY KEY, value BLOB NOT NULL);
        CREATE TABLE rooms (
          room_id TEXT PRIMARY KEY,
          membership TEXT NOT NULL,
          summary BLOB NOT NULL,
          notification_count INTEGER NOT NULL DEFAULT 0,
          highlight_count INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE state_events (
          room_id TEXT NOT NULL REFERENCES rooms(room_id) ON DELETE CASCADE,
          type TEXT NOT NULL,
          state_key TEXT NOT NULL,
          event BLOB NOT NULL,
          PRIMARY KEY (room_id, type, state_key));
        CREATE TABLE stripped_state (
          room_id TEXT NOT NULL REFERENCES rooms(room_id) ON DELETE CASCADE,
          type TEXT NOT NULL,
          state_key TEXT NOT NULL,
          event BLOB NOT NULL,
          PRIMARY KEY (room_id, type, state_key));
        CREATE TABLE account_data (
          room_id TEXT NOT NULL,
          type TEXT NOT NULL,
          event BLOB NOT NULL,
          PRIMARY KEY (room_id, type));
        CREATE TABLE receipts (
          room_id TEXT NOT NULL REFERENCES rooms(room_id) ON DELETE CASCADE,
          receipt_type TEXT NOT NULL,
          user_id TEXT NOT NULL,
          thread_id TEXT NOT NULL,
          event_id TEXT NOT NULL,
          ts INTEGER NOT NULL,
          PRIMARY KEY (room_id, receipt_type, user_id, thread_id));
        CREATE TABLE custom (key TEXT PRIMARY KEY, value BLOB NOT NULL);
        CREATE TABLE send_queue (
          transaction_id TEXT PRIMARY KEY,
          room_id TEXT NOT NULL,
          event_type TEXT NOT NULL,
          content BLOB NOT NULL,
          state INTEGER NOT NULL,
          event_id TEXT NOT NULL,
          error TEXT NOT NULL,
          created_ms INTEGER NOT NULL);
        CREATE INDEX send_queue_room ON send_queue(room_id, created_ms);
      )sql");
    },
    // Sent echoes are looked up by the event id the homeserver gave them.
    [](Database& db) { return db.exec("CREATE INDEX send_queue_event ON send_queue(event_id)"); },
    // The rooms whose whole member list is stored (lazy loading leaves the sync's lists partial).
    [](Database& db) {
      // The row itself is the flag, with no further column; deleting the room takes it along
      // through the cascade.
      return db.exec("CREATE TABLE member_lists (room_id TEXT PRIMARY KEY REFERENCES rooms(room_id) ON DELETE CASCADE)");
    },
    // The newest presence event of each user, so that presence is known again after a restart.
    [](Database& db) { return db.exec("CREATE TABLE presence (user_id TEXT PRIMARY KEY, event BLOB NOT NULL)"); },
};

// The context given to the cipher with a value. Sealing and opening a column use the same
// constant, so the two sides must change together, and a changed name also concerns the rows
// already stored.
constexpr const char* ctx_state = "state_events";
constexpr const char* ctx_stripped = "stripped_state";
constexpr const char* ctx_account = "account_data";
constexpr const char* ctx_custom = "custom";
constexpr const char* ctx_presence = "presence";
constexpr const char* ctx_queue = "send_queue";
constexpr const char* ctx_summary = "rooms.summary";

}  // namespace

// These names are what the rooms table stores, so changing one changes how existing rows read. A
// value outside the five cases becomes "leave", which is also what room_from takes for a name it
// does not know.
std::string_view membership_name(Membership m) {
  switch (m) {
    case Membership::join: return "join";
    case Membership::invite: return "invite";
    case Membership::leave: return "leave";
    case Membership::knock: return "knock";
    case Membership::ban: return "ban";
  }
  return "leave";
}
// Inverts membership_name by trying each value in the list. A membership added to the enum has to
// be added here too, or its stored name reads back as nullopt.
std::optional<Membership> membership_from(std::string_view t) {
  for (auto m : {Membership::join, Membership::invite, Membership::leave, Membership::knock, Membership::ban}) {
    if (membership_name(m) == t) return m;
  }
  return std::nullopt;
}

Result<std::unique_ptr<StateStore>> StateStore::open(const std::filesystem::path& file, Cipher cipher) {
  auto db = Database::open(file, state_migrations, page_cache_kib, Database::LogWrites::gathered);
  if (!db) return err(db);
  // The check comes before the StateStore is built, so a cipher that does not fit yields an error
  // and never a store that fails on its first read.
  if (auto s = check_store_key(**db, cipher); !s) return std::unexpected(s.error());
  return std::unique_ptr<StateStore>(new StateStore(std::move(*db), std::move(cipher)));
}

// Gives a store of its own over a second connection, with a copy of the cipher. The key check is
// not repeated, since open ran it with this cipher.
Result<std::unique_ptr<StateStore>> StateStore::reader() const {
  auto db = db_->open_reader();
  if (!db) return err(db);
  return std::unique_ptr<StateStore>(new StateStore(std::move(*db), cipher_));
}

// mutex_ is held until body returns, so calls from other threads on this store wait for the whole
// body; a long one is better run on a store from reader().
Status StateStore::read(const std::function<Status()>& body) {
  std::lock_guard lock(mutex_);
  return db_->read_transaction(body);
}

Status StateStore::write(const std::function<Status(StateWriter&)>& body) {
  std::lock_guard lock(mutex_);
  // The writer lives outside the transaction's lambda so that its changes_ can still be read once
  // the transaction is over.
  StateWriter writer(*this);
  auto done = db_->transaction([&] { return body(writer); });
  // Recorded whatever the transaction's result, and before mutex_ is released. Rooms named by a
  // write that failed are therefore recorded as well: the record may name a room that did not
  // change, but does not miss one the writer noted.
  changes_.record(writer.changes_);
  return done;
}

// Expects a statement that stands on a row. The optional is filled whenever this succeeds; a
// missing row is for the caller to handle, as custom does.
Result<std::optional<std::string>> StateStore::read_sealed(Statement& st, int col, std::string_view context) {
  auto opened = cipher_.open(st.text(col), context);
  if (!opened) return err(opened);
  return std::optional<std::string>(std::move(*opened));
}

// --- writer ---

Status StateWriter::set_sync_token(const std::string& token) {
  // The token shares the meta table with the key check's marker, under another key, and is bound
  // as it is given; sync_token_unlocked reads it back without the cipher.
  auto st = store_.db_->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('since', ?1)");
  if (!st) return err(st);
  return st->bind(1, token).run();
}

Status StateWriter::set_room(const RoomRecord& room) {
  changes_.rooms.insert(room.room_id);
  // An upsert and not INSERT OR REPLACE: REPLACE deletes the old row first, and with foreign keys
  // enforced the cascade would take the room's state, receipts and member list flag with it on
  // each update.
  auto st = store_.db_->prepare(
      "INSERT INTO rooms(room_id, membership, summary, notification_count, highlight_count) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(room_id) DO UPDATE SET membership = ?2, summary = ?3, notification_count = ?4, highlight_count = ?5");
  if (!st) return err(st);
  return st->bind(1, room.room_id)
      .bind(2, membership_name(room.membership))
      .bind_blob(3, store_.cipher_.seal(room.summary.dump(), ctx_summary))
      .bind(4, room.notification_count)
      .bind(5, room.highlight_count)
      .run();
}

// Writes one row of either event table, which have the same columns; the table and the cipher
// context are chosen together, so a row is opened later under the context it was sealed with. A
// row with the same room, type and state key is replaced. Both tables refer to rooms, so with
// foreign keys enforced the room must have been set first.
Status StateWriter::put_keyed(Keyed table, const std::string& room_id, std::string_view type, std::string_view state_key,
                              std::string_view text) {
  changes_.rooms.insert(room_id);
  const bool state = table == Keyed::state;
  auto st = store_.db_->prepare(state ? "INSERT OR REPLACE INTO state_events(room_id, type, state_key, event) VALUES (?1, ?2, ?3, ?4)"
                                      : "INSERT OR REPLACE INTO stripped_state(room_id, type, state_key, event) VALUES (?1, ?2, ?3, ?4)");
  if (!st) return err(st);
  // sealed_ belongs to the writer and is sealed into again by the next call, so the statement that
  // binds it is run in the same expression.
  store_.cipher_.seal_to(sealed_, text, state ? ctx_state : ctx_stripped);
  return st->bind_view(1, room_id).bind_view(2, type).bind_view(3, state_key).bind_blob_view(4, sealed_).run();
}

Status StateWriter::put_keyed(Keyed table, const std::string& room_id, const json& event) {
  auto type = json_string_view(event, "type");
  auto state_key = json_string_view(event, "state_key");
  // An empty state_key is valid and an absent one is not: an event of type "m.room.name" with
  // state_key "" is stored, while the same event without the field is skipped. A skipped event
  // still marks the room as changed and returns success.
  if (!type || type->empty() || !state_key) {
    changes_.rooms.insert(room_id);
    return {};  // not a state event: ignored
  }
  return put_keyed(table, room_id, *type, *state_key, event.dump());
}

Status StateWriter::put_state_event(const std::string& room_id, const json& event) { return put_keyed(Keyed::state, room_id, event); }
Status StateWriter::put_state_event_text(const std::string& room_id, std::string_view type, std::string_view state_key,
                                         std::string_view text) {
  // The caller has already taken type and state_key out of the event, so the text is sealed as it
  // comes, without being parsed or compared with them. An empty type is treated as in the JSON
  // overload.
  if (type.empty()) {
    changes_.rooms.insert(room_id);
    return {};
  }
  return put_keyed(Keyed::state, room_id, type, state_key, text);
}
Status StateWriter::set_member_list_complete(const std::string& room_id, bool complete) {
  changes_.rooms.insert(room_id);
  // Selecting from rooms makes an unknown room insert nothing and still succeed. Plain VALUES
  // would break the foreign key where it is enforced, and OR IGNORE does not cover that; it covers
  // only a room that is already listed.
  auto st = store_.db_->prepare(complete ? "INSERT OR IGNORE INTO member_lists(room_id) SELECT room_id FROM rooms WHERE room_id = ?1"
                                         : "DELETE FROM member_lists WHERE room_id = ?1");
  if (!st) return err(st);
  return st->bind(1, room_id).run();
}
// put_stripped_state replaces just the row with the same type and state key, so rows left from an
// earlier set of stripped state go only through this call or with the room.
Status StateWriter::clear_stripped_state(const std::string& room_id) {
  changes_.rooms.insert(room_id);
  auto st = store_.db_->prepare("DELETE FROM stripped_state WHERE room_id = ?1");
  if (!st) return err(st);
  return st->bind(1, room_id).run();
}
Status StateWriter::put_stripped_state(const std::string& room_id, const json& event) { return put_keyed(Keyed::stripped, room_id, event); }
Status StateWriter::put_account_data(const std::string& room_id, const json& event) {
  // An empty room_id means account data of no single room. There is no room to name for it, so the
  // whole store counts as changed.
  if (room_id.empty()) {
    changes_.everything = true;
  } else {
    changes_.rooms.insert(room_id);
  }
  auto type = json_string(event, "type");
  if (type.empty()) return {};
  auto st = store_.db_->prepare("INSERT OR REPLACE INTO account_data(room_id, type, event) VALUES (?1, ?2, ?3)");
  if (!st) return err(st);
  return st->bind(1, room_id).bind(2, type).bind_blob(3, store_.cipher_.seal(event.dump(), ctx_account)).run();
}
Status StateWriter::put_receipt(const std::string& room_id, const Receipt& r) {
  changes_.rooms.insert(room_id);
  // The key includes the thread, so a user can hold one receipt per type in each thread. A receipt
  // for the same key replaces the stored one even when its ts is smaller: the times are not
  // compared, and the last one written stays.
  auto st = store_.db_->prepare(
      "INSERT OR REPLACE INTO receipts(room_id, receipt_type, user_id, thread_id, event_id, ts) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!st) return err(st);
  return st->bind(1, room_id).bind(2, r.receipt_type).bind(3, r.user_id).bind(4, r.thread_id).bind(5, r.event_id).bind(6, r.ts).run();
}
Status StateWriter::remove_echo(const std::string& transaction_id) {
  // The room has to be read before the row is deleted, because the caller knows only the
  // transaction id and changes_ needs the room. An unknown id is a success that marks nothing.
  auto owner = store_.db_->prepare("SELECT room_id FROM send_queue WHERE transaction_id = ?1");
  if (!owner) return err(owner);
  owner->bind(1, transaction_id);
  auto row = owner->step();
  if (!row) return err(row);
  if (!*row) return {};
  changes_.rooms.insert(owner->text(0));
  auto st = store_.db_->prepare("DELETE FROM send_queue WHERE transaction_id = ?1");
  if (!st) return err(st);
  return st->bind(1, transaction_id).run();
}
Result<std::unordered_set<std::string>> StateWriter::sent_echo_event_ids() {
  std::unordered_set<std::string> ids;
  auto st = store_.db_->prepare("SELECT event_id FROM send_queue WHERE state = ?1");
  if (!st) return err(st);
  st->bind(1, static_cast<std::int64_t>(SendState::sent));
  for (;;) {
    auto row = st->step();
    if (!row) return err(row);
    if (!*row) break;
    // emplace builds its own string from the view, since SQLite's column memory does not outlast
    // the next step.
    if (!st->is_null(0)) ids.emplace(st->view(0));
  }
  return ids;
}
Result<std::vector<std::string>> StateWriter::remove_echoes_for_event(const std::string& event_id) {
  std::vector<std::string> removed;
  // event_id is NOT NULL, so an echo without one may be stored with an empty string; an empty
  // argument would match and delete every sent echo of that kind, in all rooms.
  if (event_id.empty()) return removed;
  auto sent = store_.db_->prepare("SELECT transaction_id, room_id FROM send_queue WHERE event_id = ?1 AND state = ?2");
  if (!sent) return err(sent);
  sent->bind(1, event_id).bind(2, static_cast<std::int64_t>(SendState::sent));
  for (;;) {
    auto row = sent->step();
    if (!row) return err(row);
    if (!*row) break;
    removed.push_back(sent->text(0));
    changes_.rooms.insert(sent->text(1));
  }
  sent->reset();
  if (removed.empty()) return removed;
  // Uses the same condition as the SELECT above, within the same transaction, so it deletes
  // exactly the rows whose transaction ids are returned.
  auto st = store_.db_->prepare("DELETE FROM send_queue WHERE event_id = ?1 AND state = ?2");
  if (!st) return err(st);
  if (auto s = st->bind(1, event_id).bind(2, static_cast<std::int64_t>(SendState::sent)).run(); !s) return std::unexpected(s.error());
  return removed;
}

// Leaves changes_ alone, as set_sync_token and put_presence do: the value belongs to no room. Only
// the value is sealed; the key stays plain because custom looks it up by equality.
Status StateWriter::set_custom(const std::string& key, const std::string& value) {
  auto st = store_.db_->prepare("INSERT OR REPLACE INTO custom(key, value) VALUES (?1, ?2)");
  if (!st) return err(st);
  return st->bind(1, key).bind_blob(2, store_.cipher_.seal(value, ctx_custom)).run();
}

Status StateWriter::put_presence(const json& event) {
  if (!event.is_object()) return {};
  auto sender = event.find("sender");
  // An event without a usable sender has no key to be stored under. It is dropped with success, so
  // one malformed event does not fail the whole transaction it came in.
  if (sender == event.end() || !sender->is_string() || sender->get_ref<const std::string&>().empty()) return {};
  auto st = store_.db_->prepare("INSERT OR REPLACE INTO presence(user_id, event) VALUES (?1, ?2)");
  if (!st) return err(st);
  return st->bind(1, sender->get_ref<const std::string&>()).bind_blob(2, store_.cipher_.seal(event.dump(), ctx_presence)).run();
}

// --- readers ---

Result<std::optional<std::string>> StateStore::sync_token() {
  std::lock_guard lock(mutex_);
  return sync_token_unlocked();
}

Result<std::optional<std::string>> StateWriter::sync_token() { return store_.sync_token_unlocked(); }

// Takes no lock itself: StateStore::sync_token holds mutex_ around it, and a StateWriter works
// inside write, which holds it already. Through the writer it also sees a token set earlier in the
// same transaction.
Result<std::optional<std::string>> StateStore::sync_token_unlocked() {
  auto st = db_->prepare("SELECT value FROM meta WHERE key = 'since'");
  if (!st) return err(st);
  auto row = st->step();
  if (!row) return err(row);
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(st->text(0));
}

// Reads columns by position, so the SELECT lists in rooms and room_unlocked must keep the same
// order: id, membership, summary, then the two counts.
static Result<RoomRecord> room_from(Statement& st, const Cipher& cipher) {
  RoomRecord r;
  r.room_id = st.text(0);
  r.membership = membership_from(st.text(1)).value_or(Membership::leave);
  auto summary = cipher.open(st.text(2), ctx_summary);
  if (!summary) return err(summary);
  // A summary that opens but does not read as an object becomes an empty one, so the room stays
  // listed. Only a failed opening, above, is returned as an error.
  r.summary = read_stored_object(*summary, ctx_summary, r.room_id).value_or(json::object());
  r.notification_count = st.int64(3);
  r.highlight_count = st.int64(4);
  return r;
}

Result<std::vector<RoomRecord>> StateStore::rooms() {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT room_id, membership, summary, notification_count, highlight_count FROM rooms ORDER BY room_id");
  if (!st) return err(st);
  std::vector<RoomRecord> out;
  for (;;) {
    auto row = st->step();
    if (!row) return err(row);
    if (!*row) break;
    // One room whose summary cannot be opened fails the whole call; the rooms read before it are
    // not returned.
    auto r = room_from(*st, cipher_);
    if (!r) return err(r);
    out.push_back(std::move(*r));
  }
  return out;
}

Result<std::optional<RoomRecord>> StateStore::room(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  return room_unlocked(room_id);
}

Result<std::optional<RoomRecord>> StateWriter::room(const std::string& room_id) { return store_.room_unlocked(room_id); }

Result<std::optional<RoomRecord>> StateStore::room_unlocked(const std::string& room_id) {
  auto st = db_->prepare("SELECT room_id, membership, summary, notification_count, highlight_count FROM rooms WHERE room_id = ?1");
  if (!st) return err(st);
  st->bind(1, room_id);
  auto row = st->step();
  if (!row) return err(row);
  if (!*row) return std::optional<RoomRecord>();
  auto r = room_from(*st, cipher_);
  if (!r) return err(r);
  return std::optional<RoomRecord>(std::move(*r));
}

// Expects the sealed event as the first column. A value the cipher cannot open fails the whole
// read, while one that opens but is refused by read_stored_event is left out, so the result can be
// shorter than the number of rows.
static Result<std::vector<json>> read_events(Statement& st, const Cipher& cipher, const char* context, const std::string& room_id,
                                             SenderRule sender = SenderRule::required) {
  std::vector<json> out;
  for (;;) {
    auto row = st.step();
    if (!row) return err(row);
    if (!*row) break;
    auto plain = cipher.open(st.view(0), context);
    if (!plain) return err(plain);
    if (auto event = read_stored_event(*plain, context, room_id, sender)) out.push_back(std::move(*event));
  }
  return out;
}

Result<std::optional<json>> StateStore::state_event(const std::string& room_id, const std::string& type, const std::string& state_key) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT event FROM state_events WHERE room_id = ?1 AND type = ?2 AND state_key = ?3");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, type).bind(3, state_key);
  auto events = read_events(*st, cipher_, ctx_state, room_id);
  if (!events) return err(events);
  // The three bound columns are the primary key, so there is one row at most. An event that
  // read_events left out looks the same here as one never stored.
  if (events->empty()) return std::optional<json>();
  return std::optional<json>(std::move(events->front()));
}

Result<std::vector<json>> StateStore::state_events(const std::string& room_id, const std::string& type) {
  std::lock_guard lock(mutex_);
  // An empty type asks for the state of all types. That statement has no second placeholder, which
  // is why type is bound only when it is given.
  auto st = type.empty() ? db_->prepare("SELECT event FROM state_events WHERE room_id = ?1 ORDER BY type, state_key")
                         : db_->prepare("SELECT event FROM state_events WHERE room_id = ?1 AND type = ?2 ORDER BY state_key");
  if (!st) return err(st);
  st->bind(1, room_id);
  if (!type.empty()) st->bind(2, type);
  return read_events(*st, cipher_, ctx_state, room_id);
}

// Copies the rows out still sealed, so mutex_ is held for the query alone; open_state_rows does
// the opening afterwards without it.
Result<std::vector<SealedStateRow>> StateStore::sealed_state_of_types(const std::string& room_id, std::span<const std::string_view> types) {
  std::vector<SealedStateRow> out;
  if (types.empty()) return out;
  // Only placeholders go into the text: one statement per count of types, kept by the cache.
  std::string sql = "SELECT type, state_key, event FROM state_events WHERE room_id = ?1 AND type IN (";
  // Numbering starts at 2 because ?1 is the room: two types give "IN (?2, ?3)", and the loop below
  // binds types[0] to 2 and types[1] to 3.
  for (std::size_t i = 0; i < types.size(); ++i) sql += (i ? ", ?" : "?") + std::to_string(i + 2);
  sql += ") ORDER BY type, state_key";
  std::lock_guard lock(mutex_);
  auto st = db_->prepare(sql);
  if (!st) return err(st);
  st->bind(1, room_id);
  for (std::size_t i = 0; i < types.size(); ++i) st->bind(static_cast<int>(i + 2), types[i]);
  for (;;) {
    auto row = st->step();
    if (!row) return err(row);
    if (!*row) break;
    out.push_back(SealedStateRow{st->text(0), st->text(1), std::string(st->view(2))});
  }
  return out;
}

// Works on its arguments and cipher_ alone and takes no lock. Unlike read_events, it does not give
// up on a row that fails to open: the error is kept in that row beside its type and state key, and
// the others are still returned.
std::vector<StateRow> StateStore::open_state_rows(std::vector<SealedStateRow> rows, std::string_view room_id) const {
  std::vector<StateRow> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    auto plain = cipher_.open(row.sealed, ctx_state);
    if (!plain) {
      out.push_back(StateRow{std::move(row.type), std::move(row.state_key), std::unexpected(plain.error())});
      continue;
    }
    auto event = read_stored_event(*plain, ctx_state, room_id);
    // A row that opens but holds no acceptable event is dropped without an error entry, so the
    // output can have fewer rows than the input.
    if (!event) continue;
    out.push_back(StateRow{std::move(row.type), std::move(row.state_key), std::move(*event)});
  }
  return out;
}

Result<std::vector<json>> StateStore::stripped_state(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT event FROM stripped_state WHERE room_id = ?1 ORDER BY type, state_key");
  if (!st) return err(st);
  st->bind(1, room_id);
  return read_events(*st, cipher_, ctx_stripped, room_id);
}

Result<std::optional<json>> StateStore::account_data(const std::string& room_id, const std::string& type) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT event FROM account_data WHERE room_id = ?1 AND type = ?2");
  if (!st) return err(st);
  st->bind(1, room_id).bind(2, type);
  // Account data events carry no sender in Matrix, so the default rule of read_events would not
  // suit them.
  auto events = read_events(*st, cipher_, ctx_account, room_id, SenderRule::none);
  if (!events) return err(events);
  if (events->empty()) return std::optional<json>();
  return std::optional<json>(std::move(events->front()));
}

Result<std::vector<Receipt>> StateStore::receipts(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  // The columns are in the order the Receipt below is filled, which differs from the table's own.
  // Threads are not part of the sorting, so receipts of one user and type in several threads come
  // in no fixed order.
  auto st = db_->prepare("SELECT user_id, receipt_type, event_id, thread_id, ts FROM receipts WHERE room_id = ?1 ORDER BY user_id, receipt_type");
  if (!st) return err(st);
  st->bind(1, room_id);
  std::vector<Receipt> out;
  for (;;) {
    auto row = st->step();
    if (!row) return err(row);
    if (!*row) break;
    out.push_back(Receipt{st->text(0), st->text(1), st->text(2), st->text(3), st->int64(4)});
  }
  return out;
}

Result<bool> StateStore::member_list_complete(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT 1 FROM member_lists WHERE room_id = ?1");
  if (!st) return err(st);
  st->bind(1, room_id);
  // The step's own result is the answer: true when the room has a row, false when it has none.
  return st->step();
}

Result<std::vector<json>> StateStore::presence_events() {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT event FROM presence ORDER BY user_id");
  if (!st) return err(st);
  std::vector<json> out;
  for (;;) {
    auto row = st->step();
    if (!row) return err(row);
    if (!*row) break;
    auto plain = cipher_.open(st->view(0), ctx_presence);
    if (!plain) return err(plain);
    // With exceptions turned off, text that is not JSON gives a discarded value; it is not an
    // object, so the check below skips it and the remaining users are still returned.
    auto event = json::parse(*plain, nullptr, false);
    if (event.is_object()) out.push_back(std::move(event));
  }
  return out;
}

Result<std::optional<std::string>> StateStore::custom(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT value FROM custom WHERE key = ?1");
  if (!st) return err(st);
  st->bind(1, key);
  auto row = st->step();
  if (!row) return err(row);
  if (!*row) return std::optional<std::string>();
  return read_sealed(*st, 0, ctx_custom);
}

Status StateStore::set_custom(const std::string& key, const std::string& value) {
  // A transaction of its own for a single value; code already inside write uses the StateWriter's
  // set_custom and stays in its transaction.
  return write([&](StateWriter& w) { return w.set_custom(key, value); });
}

Status StateStore::put_echo(const QueuedSend& s) {
  // The insert and the trimming share one transaction, so other connections do not see the queue
  // above its cap in between.
  return write([&](StateWriter& w) -> Status {
    w.changes_.rooms.insert(s.room_id);
    // Putting an echo again under its transaction id replaces the row, which also gives it a new
    // rowid. Among echoes with the same created_ms it then sorts last, here and in echoes.
    auto st = db_->prepare(
        "INSERT OR REPLACE INTO send_queue(transaction_id, room_id, event_type, content, state, event_id, error, created_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!st) return err(st);
    // dump throws on invalid UTF-8 by default; with replace it writes the replacement character
    // instead, so such content is still queued.
    auto put = st->bind(1, s.transaction_id)
                   .bind(2, s.room_id)
                   .bind(3, s.event_type)
                   .bind_blob(4, cipher_.seal(s.content.dump(-1, ' ', false, json::error_handler_t::replace), ctx_queue))
                   .bind(5, static_cast<std::int64_t>(s.state))
                   .bind(6, s.event_id)
                   .bind(7, s.error)
                   .bind(8, s.created_ms)
                   .run();
    if (!put) return put;
    // The room's queue is bounded: beyond the cap the oldest sent echoes go first, then the oldest
    // failed ones, and only then the oldest of the rest.
    auto trim = db_->prepare(
        "DELETE FROM send_queue WHERE transaction_id IN (SELECT transaction_id FROM send_queue WHERE room_id = ?1 "
        "ORDER BY CASE state WHEN ?2 THEN 0 WHEN ?3 THEN 1 ELSE 2 END, created_ms, rowid "
        "LIMIT MAX(0, (SELECT COUNT(*) FROM send_queue WHERE room_id = ?1) - ?4))");
    // With a cap of 3 and 5 rows the limit is 2: one sent and two failed echoes among them lose
    // the sent one and the older failed one. MAX(0, ...) matters below the cap, because SQLite
    // takes a negative LIMIT as no limit, and the DELETE would empty the room's queue.
    if (!trim) return err(trim);
    return trim->bind(1, s.room_id)
        .bind(2, static_cast<std::int64_t>(SendState::sent))
        .bind(3, static_cast<std::int64_t>(SendState::failed))
        .bind(4, static_cast<std::int64_t>(max_echoes_per_room))
        .run();
  });
}

Result<std::vector<QueuedSend>> StateStore::sent_echoes() {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT transaction_id, room_id, event_type, state, event_id, error, created_ms FROM send_queue WHERE state = ?1");
  if (!st) return err(st);
  st->bind(1, static_cast<std::int64_t>(SendState::sent));
  std::vector<QueuedSend> out;
  for (;;) {
    auto row = st->step();
    if (!row) return err(row);
    if (!*row) break;
    // The content is not selected, so nothing has to be opened; callers get an empty object in its
    // place and must use echo or echoes when they need it. The fields are filled by position, the
    // room before the transaction id, hence column 1 before column 0.
    out.push_back(QueuedSend{st->text(1), st->text(0), st->text(2), json::object(), static_cast<SendState>(st->int64(3)), st->text(4),
                             st->text(5), st->int64(6)});
  }
  return out;
}

Status StateStore::remove_echoes(const std::vector<std::string>& transaction_ids) {
  if (transaction_ids.empty()) return {};
  // One transaction for the whole list: the first removal that fails ends it with that error. Ids
  // no longer in the queue are passed over.
  return write([&](StateWriter& w) -> Status {
    for (const auto& txn : transaction_ids) {
      if (auto s = w.remove_echo(txn); !s) return s;
    }
    return {};
  });
}

// Reads columns by position, so the SELECT lists in echoes and echo must stay alike.
static Result<std::vector<QueuedSend>> read_echoes(Statement& st, const Cipher& cipher) {
  std::vector<QueuedSend> out;
  for (;;) {
    auto row = st.step();
    if (!row) return err(row);
    if (!*row) break;
    QueuedSend s;
    s.transaction_id = st.text(0);
    s.room_id = st.text(1);
    s.event_type = st.text(2);
    auto content = cipher.open(st.view(3), ctx_queue);
    if (!content) return err(content);
    auto parsed = read_stored_object(*content, ctx_queue, s.room_id);
    // Content that opens but is not a readable object drops the echo from the result, though its
    // row stays in the queue; content that fails to open fails the whole read.
    if (!parsed) continue;
    s.content = std::move(*parsed);
    s.state = static_cast<SendState>(st.int64(4));
    s.event_id = st.text(5);
    s.error = st.text(6);
    s.created_ms = st.int64(7);
    out.push_back(std::move(s));
  }
  return out;
}

Result<std::vector<QueuedSend>> StateStore::echoes(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  // rowid settles the order of echoes made in the same millisecond.
  auto st = db_->prepare(
      "SELECT transaction_id, room_id, event_type, content, state, event_id, error, created_ms FROM send_queue "
      "WHERE room_id = ?1 ORDER BY created_ms, rowid");
  if (!st) return err(st);
  st->bind(1, room_id);
  return read_echoes(*st, cipher_);
}

Result<std::optional<QueuedSend>> StateStore::echo(const std::string& transaction_id) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare(
      "SELECT transaction_id, room_id, event_type, content, state, event_id, error, created_ms FROM send_queue WHERE transaction_id = ?1");
  if (!st) return err(st);
  st->bind(1, transaction_id);
  auto all = read_echoes(*st, cipher_);
  if (!all) return err(all);
  // Empty for an unknown transaction id and also for an echo whose content read_echoes could not
  // use.
  if (all->empty()) return std::optional<QueuedSend>();
  return std::optional<QueuedSend>(std::move(all->front()));
}

}  // namespace mx::store
