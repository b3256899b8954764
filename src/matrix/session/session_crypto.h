// End-to-end encryption of a session: the device's OlmMachine, opened in the account's store
// directory with the store key, put behind the client's encryption seams. It records how each
// to-device event arrived (Olm-encrypted or not, from which device) for the to-device handler, turns
// received room keys and re-decryption reports into session inbox notes, and after every sync sends
// what the machine has waiting.
//
// The sync loop calls `after_sync(client)` once after each successful sync response; it is a no-op
// for a client without encryption.
#pragma once

#include <qcoro/qcorotask.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "mx/client/crypto_seams.h"
#include "matrix/session/inboxes.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_runtime.h"
#include "mx/store/cipher.h"

namespace tovren::matrix {

class SessionCrypto : public mx::SyncCryptoHooks {
 public:
  SessionCrypto(std::shared_ptr<mx::crypto::OlmMachine> machine, MatrixClient& client, SessionInboxes inboxes);
  SessionCrypto(const SessionCrypto&) = delete;
  SessionCrypto& operator=(const SessionCrypto&) = delete;

  // Puts the machine behind the client's seams; the client keeps this object (MatrixClient::crypto).
  void install(MatrixClient& client);

  mx::Result<std::vector<nlohmann::json>> receive_sync_changes(const mx::SyncCryptoChanges& changes) override;

  // How `event` (as the to-device handlers see it) arrived; unencrypted when it is not known.
  ReceivedToDevice received_to_device(const nlohmann::json& event);

  // Sends the machine's waiting requests, retries the decryption of rooms that got new keys and
  // records what the answers brought. Failures are logged; the next sync tries again.
  QCoro::Task<void> after_sync(MatrixClient& client);

  mx::crypto::MachineSeams& seams() { return seams_; }

  // The user saw that the person's verified identity changed: their rows and profile stop saying
  // so, and the rooms they are in are read again.
  Status acknowledge_identity_change(MatrixClient& client, const std::string& user_id);

  // A row of the room warns of a device of `sender`: when the sender's devices change (a device
  // signed by its owner, one published late), the room is read again.
  void note_warned_sender(const std::string& room_id, const std::string& sender);
  static constexpr std::size_t max_warned_senders = 1000;

 private:
  void take_outcome();
  // Rows of these rooms, or of rooms these people are members of, are read again.
  void notify_rooms(std::set<std::string> rooms);
  void notify_rooms_of(MatrixClient& client, const std::set<std::string>& users);
  // Compares the people whose identity changed with those of the last call and notifies the rooms
  // of each who came or went.
  void notice_identity_changes(MatrixClient& client);

  mx::crypto::MachineSeams seams_;
  SessionInboxes inboxes_;
  std::mutex mutex_;
  std::deque<ReceivedToDevice> received_;        // this sync's to-device events, in handler order
  std::vector<mx::crypto::RoomKeyInfo> new_keys_;  // rooms whose events may now decrypt
  std::set<std::string> changed_identities_;      // as the last after_sync saw them
  std::set<std::pair<std::string, std::string>> warned_senders_;  // (sender, room id)
  std::set<std::string> changed_devices_;         // users whose device lists changed since the last after_sync
};

// The received room keys of one batch: one note per key naming its room, appended under one lock.
void watch_received_room_keys(const SessionInboxes& in, const std::vector<mx::crypto::RoomKeyInfo>& keys);
// Events that decrypted after their key arrived: one note with the room and the event ids, ascending.
void watch_decryption_reports(const SessionInboxes& in, const std::string& room_id, std::vector<std::string> event_ids);

// On the session runtime's I/O thread, after the login or restore: opens the machine for the
// client's user and device in `store_dir` with `key` and installs it. A store without a key (one
// made before stores had keys) gets no encryption, since the crypto store is never left unsealed.
QCoro::Task<Status> start_session_crypto(RuntimePtr runtime, ClientPtr client, SessionInboxes inboxes,
                                         std::filesystem::path store_dir, std::optional<mx::store::StoreKey> key);

// On the session runtime, before a new device's first `start_session_crypto`: a crypto store an
// earlier device of the account left in `store_dir` (one signed out, or replaced by this sign-in)
// is moved aside within the folder, so the new device starts with keys of its own; the earlier
// keys stay on disk. The store of the very device the client signed in again stays.
QCoro::Task<Status> set_aside_earlier_device_keys(RuntimePtr runtime, ClientPtr client, std::filesystem::path store_dir,
                                                  std::optional<mx::store::StoreKey> key);

// Called by the sync loop after each successful sync response.
QCoro::Task<void> after_sync(ClientPtr client);

}  // namespace tovren::matrix
