// The state store: the since token, rooms with their membership and summary, current room state,
// stripped state of invites, account data, receipts, the send queue's local echoes and custom
// key/values. Event JSON and custom values are sealed with the store cipher.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mx/base/error.h"
#include "mx/store/change_log.h"
#include "mx/store/cipher.h"
#include "mx/store/database.h"

namespace mx::store {

enum class Membership { join, invite, leave, knock, ban };
std::string_view membership_name(Membership m);
std::optional<Membership> membership_from(std::string_view text);

struct RoomRecord {
  std::string room_id;
  Membership membership = Membership::join;
  nlohmann::json summary = nlohmann::json::object();  // "m.heroes", "m.joined_member_count", ...
  std::int64_t notification_count = 0;
  std::int64_t highlight_count = 0;
  bool operator==(const RoomRecord&) const = default;
};

struct Receipt {
  std::string user_id;
  std::string receipt_type;  // "m.read", "m.read.private"
  std::string event_id;
  std::string thread_id;     // "main", a thread root, or empty (unthreaded)
  std::int64_t ts = 0;
};

enum class SendState { queued, sending, sent, failed };

// One local echo of a send: what was sent, with the transaction id that makes retries idempotent.
struct QueuedSend {
  std::string room_id;
  std::string transaction_id;
  std::string event_type;
  nlohmann::json content;
  SendState state = SendState::queued;
  std::string event_id;  // set once the homeserver answered
  std::string error;     // last failure text
  std::int64_t created_ms = 0;
};

class StateStore;

// One row of StateStore::sealed_state_of_types: its value as stored.
struct SealedStateRow {
  std::string type;
  std::string state_key;
  std::string sealed;
};

// One row of StateStore::open_state_rows: the event, or why its stored value did not open.
struct StateRow {
  std::string type;
  std::string state_key;
  Result<nlohmann::json> event;
};

inline constexpr std::size_t max_echoes_per_room = 500;

// Writes of one transaction; handed to StateStore::write.
class StateWriter {
 public:
  Status set_sync_token(const std::string& token);
  Status set_room(const RoomRecord& room);
  Status put_state_event(const std::string& room_id, const nlohmann::json& event);
  // The same for an event kept as the JSON text it came as (checked already), stored as it is.
  Status put_state_event_text(const std::string& room_id, std::string_view type, std::string_view state_key, std::string_view text);
  // Whether the room's stored member events are its whole member list (a fetch of the list stored
  // them) or only those the syncs brought (a limited sync's gap may hide changes).
  Status set_member_list_complete(const std::string& room_id, bool complete);
  Status clear_stripped_state(const std::string& room_id);
  Status put_stripped_state(const std::string& room_id, const nlohmann::json& event);
  Status put_account_data(const std::string& room_id, const nlohmann::json& event);  // room_id empty: global
  Status put_receipt(const std::string& room_id, const Receipt& receipt);
  Status remove_echo(const std::string& transaction_id);
  // Removes the sent echoes the homeserver gave `event_id` (the event came back without its
  // transaction id, as in another device's sync); their transaction ids.
  Result<std::vector<std::string>> remove_echoes_for_event(const std::string& event_id);
  // The event ids of every sent echo, so that a sync's events are looked up once instead of each
  // asking the queue.
  Result<std::unordered_set<std::string>> sent_echo_event_ids();
  Status set_custom(const std::string& key, const std::string& value);
  // Keeps a presence event ("m.presence") as its sender's newest; one without a sender is passed over.
  Status put_presence(const nlohmann::json& event);
  Result<std::optional<RoomRecord>> room(const std::string& room_id);
  Result<std::optional<std::string>> sync_token();

 private:
  friend class StateStore;
  explicit StateWriter(StateStore& store) : store_(store) {}
  enum class Keyed { state, stripped };
  Status put_keyed(Keyed table, const std::string& room_id, const nlohmann::json& event);
  Status put_keyed(Keyed table, const std::string& room_id, std::string_view type, std::string_view state_key, std::string_view text);
  StateStore& store_;
  PendingChanges changes_;
  std::string sealed_;  // a row's sealed value, the buffer kept from row to row
};

class StateStore {
 public:
  static Result<std::unique_ptr<StateStore>> open(const std::filesystem::path& file, Cipher cipher);
  // This store on a connection of its own that only reads (same file, same key), for reads on
  // another thread beside this store's; it keeps no change log of its own and cannot write.
  [[nodiscard]] Result<std::unique_ptr<StateStore>> reader() const;

  // Runs `body` in one immediate transaction.
  Status write(const std::function<Status(StateWriter&)>& body);
  // Runs `body` in one read transaction, holding the store for it: every read `body` makes sees one
  // snapshot, and the database's locks are taken once instead of once per query.
  Status read(const std::function<Status()>& body);

  Result<std::optional<std::string>> sync_token();
  Result<std::vector<RoomRecord>> rooms();
  Result<std::optional<RoomRecord>> room(const std::string& room_id);
  Result<std::optional<nlohmann::json>> state_event(const std::string& room_id, const std::string& type, const std::string& state_key);
  Result<std::vector<nlohmann::json>> state_events(const std::string& room_id, const std::string& type);
  // The room's state events of the given types (any state key) in one query, in type then state-key
  // order, in two steps: the rows with their values sealed (the SQLite work, under the store's
  // lock), then opened, which touches no database and may run on any thread beside other reads.
  // Rows of other types are not read. Opening passes over a row that is not a usable event as
  // state_events does, and keeps one whose value does not open with its error, for the caller to
  // decide what that type's failure means.
  Result<std::vector<SealedStateRow>> sealed_state_of_types(const std::string& room_id, std::span<const std::string_view> types);
  [[nodiscard]] std::vector<StateRow> open_state_rows(std::vector<SealedStateRow> rows, std::string_view room_id) const;
  Result<bool> member_list_complete(const std::string& room_id);
  Result<std::vector<nlohmann::json>> stripped_state(const std::string& room_id);
  Result<std::optional<nlohmann::json>> account_data(const std::string& room_id, const std::string& type);
  Result<std::vector<Receipt>> receipts(const std::string& room_id);

  // The newest presence event kept of every user, by user id.
  Result<std::vector<nlohmann::json>> presence_events();

  Result<std::optional<std::string>> custom(const std::string& key);
  Status set_custom(const std::string& key, const std::string& value);

  // The send queue: inserted before the first attempt, updated after each, removed when the
  // homeserver's event with the same transaction id or event id arrives through sync, or when
  // the client settles sent echoes after a sync. A room keeps at most max_echoes_per_room: a
  // put beyond it drops the oldest sent echoes first.
  Status put_echo(const QueuedSend& send);
  Result<std::vector<QueuedSend>> echoes(const std::string& room_id);
  Result<std::optional<QueuedSend>> echo(const std::string& transaction_id);
  // Every echo in state sent, of all rooms (without its content).
  Result<std::vector<QueuedSend>> sent_echoes();
  Status remove_echoes(const std::vector<std::string>& transaction_ids);

  // The rooms whose stored data (record, state, stripped state, room account data, receipts,
  // local echoes) changed; global account data changes everything.
  [[nodiscard]] const ChangeLog& changes() const { return changes_; }

 private:
  friend class StateWriter;
  StateStore(std::unique_ptr<Database> db, Cipher cipher) : db_(std::move(db)), cipher_(std::move(cipher)) {}
  Result<std::optional<std::string>> read_sealed(Statement& st, int col, std::string_view context);
  Result<std::optional<RoomRecord>> room_unlocked(const std::string& room_id);
  Result<std::optional<std::string>> sync_token_unlocked();
  std::recursive_mutex mutex_;  // recursive: the reads of a `read` scope lock it again
  std::unique_ptr<Database> db_;
  Cipher cipher_;
  ChangeLog changes_;
};

}  // namespace mx::store
