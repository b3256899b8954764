/*
 * Runs the encryption side of a session around the sync loop. `set_aside_earlier_device_keys` and
 * then `start_session_crypto` prepare the machine and attach it to the client. For each response
 * `receive_sync_changes` stores facts about its to-device events, new room keys and changed
 * devices; handlers take the event facts through `received_to_device`, and `after_sync` uses up
 * the rest. What views must read again goes out as items in the session inboxes. `mutex_` guards
 * the collected sets and queues and is not held across a `co_await`.
 */
#include "matrix/session/session_crypto.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>

#include "base/logging.h"
#include "matrix/session/matrix_task.h"
#include "mx/store/stores.h"

namespace tovren::matrix {

using nlohmann::json;

SessionCrypto::SessionCrypto(std::shared_ptr<mx::crypto::OlmMachine> machine, MatrixClient& client, SessionInboxes inboxes)
    : seams_(std::move(machine), mx::crypto::MachineSeams::send_with(client), mx::crypto::MachineSeams::members_from(client)),
      inboxes_(std::move(inboxes)) {}

// The client receives a bare `this`, so the object must live as long as the hooks may be called;
// `start_session_crypto` hands the client a shared pointer to it right afterwards.
void SessionCrypto::install(MatrixClient& client) {
  seams_.install(client);
  // The seams' sync hooks are wrapped, so that what the machine says about each to-device event
  // reaches the handlers.
  client.set_crypto_hooks(this);
}

mx::Result<std::vector<json>> SessionCrypto::receive_sync_changes(const mx::SyncCryptoChanges& changes) {
  auto events = seams_.receive_sync_changes(changes);
  // Taken even when `events` holds an error, so that the outcome does not linger until a later
  // call.
  mx::crypto::SyncOutcome outcome = seams_.take_last_outcome();
  {
    std::lock_guard lock(mutex_);
    // Facts of an earlier response whose application failed are stale.
    received_.clear();
    for (auto& e : outcome.to_device) received_.push_back(ReceivedToDevice{std::move(e.event), e.encrypted, e.sender_device});
    // Appended rather than replaced: keys add up until `after_sync` takes them, whereas
    // `received_` describes one response only.
    new_keys_.insert(new_keys_.end(), outcome.room_keys.begin(), outcome.room_keys.end());
    if (events) changed_devices_.insert(changes.device_lists_changed.begin(), changes.device_lists_changed.end());
  }
  watch_received_room_keys(inboxes_, outcome.room_keys);
  for (auto& report : outcome.redecrypted) watch_decryption_reports(inboxes_, report.room_id, std::move(report.event_ids));
  return events;
}

// Stored sender first, so `after_sync` finds all rooms of one user side by side. With 1000 pairs
// held, further ones are dropped until a device change erases some; a repeated pair takes no extra
// place.
void SessionCrypto::note_warned_sender(const std::string& room_id, const std::string& sender) {
  std::lock_guard lock(mutex_);
  if (warned_senders_.size() < max_warned_senders) warned_senders_.insert({sender, room_id});
}

ReceivedToDevice SessionCrypto::received_to_device(const json& event) {
  std::lock_guard lock(mutex_);
  // The handlers see the events in the order the machine gave them; skip those no handler took.
  while (!received_.empty()) {
    ReceivedToDevice front = std::move(received_.front());
    received_.pop_front();
    // Matched by comparing the whole JSON, and passed entries are gone for good. With A, B, C
    // queued, asking for C discards A and B, and asking for B afterwards gets the fallback below.
    // An event that matches nothing empties the queue.
    if (front.event == event) return front;
  }
  return ReceivedToDevice{event};
}

// Collects what the answers to sent requests brought. Unlike `receive_sync_changes` it leaves
// `received_` alone, since the handlers' facts come from the sync response itself.
void SessionCrypto::take_outcome() {
  mx::crypto::SyncOutcome outcome = seams_.take_last_outcome();
  {
    std::lock_guard lock(mutex_);
    new_keys_.insert(new_keys_.end(), outcome.room_keys.begin(), outcome.room_keys.end());
  }
  watch_received_room_keys(inboxes_, outcome.room_keys);
  for (auto& report : outcome.redecrypted) watch_decryption_reports(inboxes_, report.room_id, std::move(report.event_ids));
}

QCoro::Task<void> SessionCrypto::after_sync(MatrixClient& client) {
  auto log = log_target("tovren::matrix");
  auto sent = co_await seams_.send_outgoing_requests();
  if (!sent) log->warn("could not send the encryption requests: {}", sent.error().text());
  take_outcome();
  std::map<std::string, std::set<std::string>> sessions_by_room;
  {
    std::lock_guard lock(mutex_);
    // Grouped so that each room is retried once: keys (r1, s1), (r1, s1) and (r1, s2) become one
    // retry of r1 with s1 and s2. Copying and clearing under one lock leaves keys that arrive
    // during the awaits for the next call.
    for (const auto& key : new_keys_) sessions_by_room[key.room_id].insert(key.session_id);
    new_keys_.clear();
  }
  // Cached events waiting for these keys decrypt now; the client reports them to its
  // `redecrypted` handlers.
  for (const auto& [room_id, sessions] : sessions_by_room) {
    auto retried = co_await client.retry_decryption(room_id, std::vector<std::string>(sessions.begin(), sessions.end()));
    if (!retried) log->warn("could not decrypt the waiting events of a room: {}", retried.error().text());
  }
  // Events whose room key came from a device their sender's known devices lacked: the sender's keys
  // are asked for (those noted by the retries above go now), and the rooms' rows are read again,
  // checked against the devices the answers brought.
  auto unknown = seams_.take_unknown_senders();
  std::set<std::string> rooms;
  if (!unknown.empty()) {
    auto queried = co_await seams_.send_outgoing_requests();
    if (!queried) log->warn("could not ask for the keys of the senders' devices: {}", queried.error().text());
    for (const auto& [room_id, sender] : unknown) rooms.insert(room_id);
  }
  // Rooms whose rows warn of a device of someone whose devices changed (and were asked for above).
  {
    std::lock_guard lock(mutex_);
    // Must come before `changed_devices_` is cleared below. The account's own device list has a
    // flag of its own in the inboxes, apart from the room items.
    if (changed_devices_.contains(client.user_id())) {
      inboxes_.own_devices_changed->store(true);
      inboxes_.news->ring();
    }
    // The empty string sorts before every room id, so `lower_bound` lands on the user's first
    // pair. With (a, r1), (a, r2), (b, r1) held and a changed, r1 and r2 are read again and only
    // (b, r1) stays. `erase` returns the next pair, which keeps the iterator valid.
    for (const std::string& user : changed_devices_)
      for (auto it = warned_senders_.lower_bound({user, std::string()}); it != warned_senders_.end() && it->first == user;) {
        rooms.insert(it->second);
        it = warned_senders_.erase(it);
      }
    changed_devices_.clear();
  }
  notify_rooms(std::move(rooms));
  // Called with the lock released, because it locks `mutex_` itself and a `std::mutex` cannot be
  // locked twice by one thread.
  notice_identity_changes(client);
}

// One item per room, with no event ids. The ring comes after the push, so whoever it wakes finds
// the items in place.
void SessionCrypto::notify_rooms(std::set<std::string> rooms) {
  if (rooms.empty()) return;
  std::vector<PendingSessionItem> items;
  for (const std::string& room : rooms) items.push_back(PendingSessionItem{room, {}, {}, {}, {}, false});
  inboxes_.pending_items->push_all(items.begin(), items.end());
  inboxes_.news->ring();
}

void SessionCrypto::notify_rooms_of(MatrixClient& client, const std::set<std::string>& users) {
  if (users.empty()) return;
  auto stores = client.stores();
  if (!stores || !stores->state) return;
  auto records = stores->state->rooms();
  if (!records) {
    log_target("tovren::matrix")->warn("could not read the rooms to show a changed identity: {}", records.error().text());
    return;
  }
  std::set<std::string> rooms;
  for (const auto& record : *records)
    for (const std::string& user : users) {
      // Any stored member event counts, whatever its membership, so rooms a user has left are
      // included. A failed lookup just skips that room for that user.
      auto member = stores->state->state_event(record.room_id, "m.room.member", user);
      if (member && *member) rooms.insert(record.room_id);
    }
  notify_rooms(std::move(rooms));
}

void SessionCrypto::notice_identity_changes(MatrixClient& client) {
  auto list = seams_.with_machine([](mx::crypto::OlmMachine& m) { return m.changed_identities(); });
  std::set<std::string> now(list.begin(), list.end());
  std::set<std::string> moved;
  {
    std::lock_guard lock(mutex_);
    if (now == changed_identities_) return;
    // Finds who joined or left the list: with {a, b} last time and {b, c} now, `moved` is {a, c}.
    // The remembered set starts empty, so the first call reports everyone listed.
    std::set_symmetric_difference(now.begin(), now.end(), changed_identities_.begin(), changed_identities_.end(),
                                  std::inserter(moved, moved.end()));
    changed_identities_ = now;
  }
  notify_rooms_of(client, moved);
}

Status SessionCrypto::acknowledge_identity_change(MatrixClient& client, const std::string& user_id) {
  auto done = seams_.with_machine([&](mx::crypto::OlmMachine& m) { return m.acknowledge_identity_change(user_id); });
  if (!done) return std::unexpected(Error("could not keep the acknowledged identity", {done.error().text()}));
  // Compares the list again at once, so rooms of a person no longer on it are notified without
  // waiting for the next sync.
  notice_identity_changes(client);
  return {};
}

void watch_received_room_keys(const SessionInboxes& in, const std::vector<mx::crypto::RoomKeyInfo>& keys) {
  if (keys.empty()) return;
  std::vector<PendingSessionItem> items;
  items.reserve(keys.size());
  // Two keys for the same room give two items. Unlike `notify_rooms`, this does not ring `news`.
  for (const auto& key : keys) items.push_back(PendingSessionItem{key.room_id, {}, {}, {}, {}, false});
  in.pending_items->push_all(items.begin(), items.end());
}

void watch_decryption_reports(const SessionInboxes& in, const std::string& room_id, std::vector<std::string> event_ids) {
  if (room_id.empty() || event_ids.empty()) return;
  // `std::unique` removes only neighbouring duplicates, hence the sort first: {e2, e1, e2} becomes
  // {e1, e2}.
  std::sort(event_ids.begin(), event_ids.end());
  event_ids.erase(std::unique(event_ids.begin(), event_ids.end()), event_ids.end());
  in.pending_items->push(PendingSessionItem{room_id, std::move(event_ids), {}, {}, {}, false});
}

QCoro::Task<Status> start_session_crypto(RuntimePtr runtime, ClientPtr client, SessionInboxes inboxes,
                                         std::filesystem::path store_dir, std::optional<mx::store::StoreKey> key) {
  // Reported as success, so a caller cannot tell from the status that encryption is off; the
  // client then simply has no crypto object.
  if (!key) {
    log_target("tovren::matrix")->warn("the session store has no key; end-to-end encryption stays off for it");
    co_return Status{};
  }
  const std::string user = client->user_id();
  const std::string device = client->device_id();
  if (user.empty() || device.empty()) co_return fail("the crypto store needs a signed-in device");
  const mx::crypto::Bytes bytes(key->begin(), key->end());
  const std::filesystem::path path = store_dir / mx::store::crypto_file_name;
  using Opened = Result<Held<mx::crypto::OlmMachine>>;
  // Opening the store may block on the disk, so it goes through `run_blocking`. Everything is
  // captured by value because the work runs apart from this coroutine's locals.
  auto open_olm_machine = [user, device, path, bytes]() -> Opened {
    auto machine = mx::crypto::OlmMachine::open(user, device, path, bytes);
    if (!machine) return std::unexpected(Error("could not open the Matrix crypto store", {machine.error().text()}));
    return Held<mx::crypto::OlmMachine>{std::shared_ptr<mx::crypto::OlmMachine>(std::move(*machine))};
  };
  Opened opened = co_await run_blocking(runtime->get(), std::move(open_olm_machine));
  if (!opened) co_return std::unexpected(opened.error());
  // Built only once the machine is open, so a failure above leaves the client without hooks.
  auto crypto = std::make_shared<SessionCrypto>(opened->ptr, *client, std::move(inboxes));
  crypto->install(*client);
  client->set_crypto(crypto);
  co_return Status{};
}

QCoro::Task<Status> set_aside_earlier_device_keys(RuntimePtr runtime, ClientPtr client, std::filesystem::path store_dir,
                                                  std::optional<mx::store::StoreKey> key) {
  if (!key) co_return Status{};
  const std::pair<std::string, std::string> device{client->user_id(), client->device_id()};
  const std::filesystem::path path = store_dir / mx::store::crypto_file_name;
  const mx::crypto::Bytes bytes(key->begin(), key->end());
  auto work = [device, path, bytes, store_dir]() -> Status {
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) return {};
    auto owner = mx::crypto::OlmMachine::store_owner(path, bytes);
    if (!owner) return std::unexpected(Error("could not open the Matrix crypto store", {owner.error().text()}));
    // A store that names no owner, or names this very user and device, stays where it is.
    if (!*owner || **owner == device) return {};
    // The database first, then its companions under the same new name, so SQLite pairs them again.
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // The time in milliseconds keeps stores set aside at different times apart. For a file named
    // "c" at 1700000000000, the write-ahead log becomes "c.earlier-device-1700000000000-wal"; the
    // companion's ending must stay last.
    const std::string aside = path.filename().string() + ".earlier-device-" + std::to_string(stamp.count());
    for (const char* companion : {"", "-wal", "-shm"}) {
      std::filesystem::path from = path;
      from += companion;
      std::error_code error;
      if (!std::filesystem::exists(from, error)) continue;
      std::filesystem::rename(from, store_dir / (aside + companion), error);
      if (error) return std::unexpected(Error("could not set aside the crypto store of an earlier device", {error.message()}));
    }
    log_target("tovren::matrix")->info("the crypto store of an earlier device was set aside for the new device");
    return {};
  };
  co_return co_await run_blocking(runtime->get(), std::move(work));
}

// Takes `client` by value, so the coroutine frame keeps its own copy while the awaited work uses
// the reference.
QCoro::Task<void> after_sync(ClientPtr client) {
  if (!client) co_return;
  auto crypto = client->crypto();
  if (!crypto) co_return;
  co_await crypto->after_sync(*client);
}

}  // namespace tovren::matrix
