// The seams for end-to-end encryption. The library itself encrypts and decrypts nothing: an
// encrypted room's events pass through a RoomEventDecryptor while a sync response or a
// back-pagination is applied, sends into an encrypted room go through a RoomEventEncryptor, and
// the encryption parts of every sync response (to-device events, device list changes, one-time
// key counts) reach a SyncCryptoHooks before the rooms are processed.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "matrix/error.h"

namespace mx {

class RoomEventDecryptor {
 public:
  virtual ~RoomEventDecryptor() = default;
  // Given an "m.room.encrypted" event of `room_id`, the decrypted event (at least "type" and
  // "content"; the library adds the outer event's ids, sender and timestamps), or an error of kind
  // crypto whose message says why (e.g. the room key is missing). Called on the thread that applies
  // the sync; must not block on the network.
  virtual Result<nlohmann::json> decrypt_room_event(const std::string& room_id, const nlohmann::json& event) = 0;
};

struct EncryptedContent {
  nlohmann::json content;  // the "m.room.encrypted" content
};

class RoomEventEncryptor {
 public:
  virtual ~RoomEventEncryptor() = default;
  // Turns the plaintext content of an event of `event_type` for `room_id` into "m.room.encrypted"
  // content (sharing the room key first where needed). Runs on the client's I/O thread.
  virtual QCoro::Task<Result<EncryptedContent>> encrypt_room_event(const std::string& room_id, const std::string& event_type,
                                                                 const nlohmann::json& content) = 0;
};

struct SyncCryptoChanges {
  std::vector<nlohmann::json> to_device;              // as received
  std::vector<std::string> device_lists_changed;
  std::vector<std::string> device_lists_left;
  std::map<std::string, std::int64_t> one_time_key_counts;
  std::optional<std::vector<std::string>> unused_fallback_key_types;
  std::string next_batch;
};

class SyncCryptoHooks {
 public:
  virtual ~SyncCryptoHooks() = default;
  // Takes the encryption parts of one sync response before its rooms are applied and returns the
  // to-device events as the application should see them (decrypted where they were encrypted).
  // An error fails the sync application, so nothing of the response is stored and it is retried.
  virtual Result<std::vector<nlohmann::json>> receive_sync_changes(const SyncCryptoChanges& changes) = 0;
};

}  // namespace mx
