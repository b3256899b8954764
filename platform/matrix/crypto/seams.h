// Puts an OlmMachine behind the library's encryption seams: room event decryption, the encryption of
// sends (sharing the room key first) and the encryption parts of each sync response. The machine is
// shared by all three under one lock; requests go out through the caller's `send` function.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "matrix/crypto/olm_machine.h"
#include "matrix/encryption.h"

namespace mx::crypto {

class MachineSeams : public RoomEventDecryptor, public RoomEventEncryptor, public SyncCryptoHooks {
 public:
  // Sends one request and gives the text of the homeserver's JSON answer.
  using Send = std::function<QCoro::Task<mx::Result<std::string>>(const OutgoingRequest&)>;
  // The user ids of the room's joined and invited members.
  using Members = std::function<std::vector<std::string>(const std::string& room_id)>;

  MachineSeams(std::shared_ptr<OlmMachine> machine, Send send, Members members, EncryptionSettings settings = {});

  mx::Result<nlohmann::json> decrypt_room_event(const std::string& room_id, const nlohmann::json& event) override;
  QCoro::Task<mx::Result<EncryptedContent>> encrypt_room_event(const std::string& room_id, const std::string& event_type,
                                                               const nlohmann::json& content) override;
  mx::Result<std::vector<nlohmann::json>> receive_sync_changes(const SyncCryptoChanges& changes) override;

  // Sends everything the machine has waiting (key uploads and queries, verification replies, backups).
  QCoro::Task<mx::Result<void>> send_outgoing_requests();
  // What the last sync brought besides the to-device events (room keys, re-decryption reports, refusals).
  SyncOutcome take_last_outcome();

  std::mutex& lock() { return lock_; }
  OlmMachine& machine() { return *machine_; }

 private:
  QCoro::Task<mx::Result<void>> send_all(std::vector<OutgoingRequest> requests);

  std::shared_ptr<OlmMachine> machine_;
  Send send_;
  Members members_;
  EncryptionSettings settings_;
  std::mutex lock_;
  SyncOutcome last_;
};

}  // namespace mx::crypto
