// Puts an OlmMachine behind the library's encryption seams: room event decryption, the encryption of
// sends (sharing the room key first) and the encryption parts of each sync response. The machine is
// shared by all three under one lock; requests go out through the caller's `send` function.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "mx/crypto/olm_machine.h"
#include "mx/events/encryption.h"

namespace mx {
class Client;
}

namespace mx::crypto {

class MachineSeams : public RoomEventDecryptor, public RoomEventEncryptor, public SyncCryptoHooks, public RoomEncryptionMemory {
 public:
  // Sends one request and gives the text of the homeserver's JSON answer.
  using Send = std::function<QCoro::Task<mx::Result<std::string>>(OutgoingRequest)>;
  // The user ids of the room's joined and invited members.
  using Members = std::function<QCoro::Task<mx::Result<std::vector<std::string>>>(std::string room_id)>;

  // `settings` say which devices get room keys. Once installed on a client, each room's key rotates as
  // the room's encryption event and history visibility say (without a client: as `settings` say).
  MachineSeams(std::shared_ptr<OlmMachine> machine, Send send, Members members, EncryptionSettings settings = {});

  mx::Result<nlohmann::json> decrypt_room_event(const std::string& room_id, const nlohmann::json& event) override;
  QCoro::Task<mx::Result<EncryptedContent>> encrypt_room_event(const std::string& room_id, const std::string& event_type,
                                                               const nlohmann::json& content) override;
  mx::Result<std::vector<nlohmann::json>> receive_sync_changes(const SyncCryptoChanges& changes) override;
  mx::Result<std::vector<ToDeviceMessage>> receive_sync_messages(const SyncCryptoChanges& changes) override;
  // In the machine's crypto store; rooms already read or written are answered from memory.
  mx::Result<bool> seen_encrypted(const std::string& room_id) override;
  mx::Status remember_encrypted(const std::string& room_id) override;
  mx::Result<std::vector<std::string>> encrypted_rooms() override;

  // Sends everything the machine has waiting (key uploads and queries, verification replies, backups).
  // Then, once installed on a client, decrypts the client's cached events whose keys arrived.
  QCoro::Task<mx::Result<void>> send_outgoing_requests();
  // Sends requests the caller got from the machine (a verification step, a backup download, ...)
  // and then everything else the machine has waiting, as send_outgoing_requests() does.
  QCoro::Task<mx::Result<void>> send(std::vector<OutgoingRequest> requests);
  // Sends only these requests: a failure is theirs, not that of other work the machine has waiting.
  QCoro::Task<mx::Result<void>> send_alone(std::vector<OutgoingRequest> requests);
  // Has the client retry the decryption of its cached events of each room that got keys (from a
  // sync, a key share or a backup) since the last call, so the event cache holds them decrypted and
  // the client's `redecrypted` handlers run. Rooms whose retry failed are kept for the next call.
  QCoro::Task<mx::Result<void>> redecrypt_cached_events();
  // What the syncs and answers since the last call brought (to-device events, room keys,
  // re-decryption reports, refusals, verification requests); at most `max_outcome_backlog` entries
  // of each, the oldest dropped first.
  SyncOutcome take_last_outcome();
  static constexpr std::size_t max_outcome_backlog = 1000;
  // The (room, sender) pairs of events decrypted since the last call whose room key came from a
  // device the sender's known devices did not include (at most `max_outcome_backlog`).
  std::set<std::pair<std::string, std::string>> take_unknown_senders();

  // The machine without the lock, for callers that run everything on one thread.
  OlmMachine& machine() { return *machine_; }
  // Runs `f` on the machine under the seams' lock.
  template <typename F>
  auto with_machine(F&& f) {
    std::lock_guard guard(lock_);
    return f(*machine_);
  }

  // Installs the seams on `client`: decryptor, encryptor, sync hooks, encryption memory, and a timeline handler that
  // hands in-room verification events to the machine. The seams must outlive the client's use of them.
  void install(mx::Client& client);

  // A Send over the client's session, and Members from the homeserver's member list of the room.
  static Send send_with(mx::Client& client);
  static Members members_from(mx::Client& client);

 private:
  // Brings the machine's store to the disk, then sends the requests.
  QCoro::Task<mx::Result<void>> send_all(std::vector<OutgoingRequest> requests);
  QCoro::Task<mx::Result<void>> send_waiting();
  void note_new_keys(const SyncOutcome& outcome);  // under the lock

  std::shared_ptr<OlmMachine> machine_;
  Send send_;
  Members members_;
  EncryptionSettings settings_;
  std::mutex lock_;
  SyncOutcome last_;
  mx::Client* client_ = nullptr;
  std::map<std::string, std::set<std::string>> keys_arrived_;  // room id -> session ids
  std::set<std::pair<std::string, std::string>> unknown_senders_;  // (room id, sender)
  std::mutex encrypted_rooms_lock_;
  std::set<std::string> encrypted_rooms_;  // rooms the crypto store is known to remember
};

}  // namespace mx::crypto
