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

#include "mx/base/error.h"
#include "mx/events/events.h"

namespace mx {

// What the decryptor knows of who sent a decrypted room event. It is kept with the decrypted form of
// the event, in its "unsigned" object under `decryption_facts_key` (beside the homeserver's own
// unsigned data), so it is stored and read back with the event.
inline constexpr const char* decryption_facts_key = "io.tovren.decryption";

struct DecryptionFacts {
  std::string sender_key;                    // the Curve25519 key of the device the room key came from
  std::optional<std::string> sender_device;  // that device, when its keys are known
  std::string claimed_ed25519;               // the signing key the room key named for that device
  bool sender_verified = false;              // the device is verified and the key came from it directly
  bool forwarded = false;                    // the key came from a key share or a backup
  bool operator==(const DecryptionFacts&) const = default;
};

inline nlohmann::json to_json(const DecryptionFacts& f) {
  nlohmann::json j = {{"sender_key", f.sender_key}, {"verified", f.sender_verified}, {"forwarded", f.forwarded}};
  if (f.sender_device) j["device_id"] = *f.sender_device;
  if (!f.claimed_ed25519.empty()) j["claimed_ed25519"] = f.claimed_ed25519;
  return j;
}

// The facts kept with `event`'s decrypted form. Only the decrypted form is read: the "unsigned" data
// of an event as the homeserver sent it could carry anything.
inline std::optional<DecryptionFacts> decryption_facts(const TimelineEvent& event) {
  if (!event.decrypted) return std::nullopt;
  const nlohmann::json* u = json_object(*event.decrypted, "unsigned");
  const nlohmann::json* f = u ? json_object(*u, decryption_facts_key) : nullptr;
  if (!f) return std::nullopt;
  DecryptionFacts out;
  out.sender_key = json_string(*f, "sender_key");
  if (std::string device = json_string(*f, "device_id"); !device.empty()) out.sender_device = device;
  out.claimed_ed25519 = json_string(*f, "claimed_ed25519");
  out.sender_verified = json_bool_or(*f, "verified", false);
  out.forwarded = json_bool_or(*f, "forwarded", false);
  return out;
}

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

// What is known of a room's end-to-end encryption. Unknown until the room's "m.room.encryption"
// state has been loaded (its state not synced yet, or unreadable here).
enum class RoomEncryption { unknown, encrypted, not_encrypted };

// The one encryption algorithm rooms are encrypted with here.
inline constexpr const char* megolm_algorithm = "m.megolm.v1.aes-sha2";

// Which rooms were ever seen encrypted, kept apart from the room state (which a cache clear
// deletes and the homeserver can send again differently): once encrypted, a room stays encrypted
// whatever later state says. Called from any thread.
class RoomEncryptionMemory {
 public:
  virtual ~RoomEncryptionMemory() = default;
  virtual Result<bool> seen_encrypted(const std::string& room_id) = 0;
  virtual Status remember_encrypted(const std::string& room_id) = 0;
  // Every room remembered, in no particular order.
  virtual Result<std::vector<std::string>> encrypted_rooms() = 0;
};

struct SyncCryptoChanges {
  std::vector<nlohmann::json> to_device;              // as received
  std::vector<std::string> device_lists_changed;
  std::vector<std::string> device_lists_left;
  std::map<std::string, std::int64_t> one_time_key_counts;
  std::optional<std::vector<std::string>> unused_fallback_key_types;
  std::string next_batch;
};

// A to-device event with what every check of its sender needs.
struct ToDeviceMessage {
  nlohmann::json event;                      // decrypted when it arrived encrypted
  std::string sender;                        // the user the homeserver named as sender
  bool encrypted = false;                    // it arrived Olm-encrypted
  std::optional<std::string> sender_device;  // the device whose Olm session it came through, when known
  std::string sender_key;                    // that session's Curve25519 key; empty when not encrypted
  bool sender_verified = false;              // that device is verified
};

class SyncCryptoHooks {
 public:
  virtual ~SyncCryptoHooks() = default;
  // Takes the encryption parts of one sync response before its rooms are applied and returns the
  // to-device events as the application should see them (decrypted where they were encrypted).
  // An error fails the sync application, so nothing of the response is stored and it is retried.
  virtual Result<std::vector<nlohmann::json>> receive_sync_changes(const SyncCryptoChanges& changes) = 0;
  // The same, with how each event arrived. Hooks that do not say are taken to give every event as
  // unencrypted, from no known device.
  virtual Result<std::vector<ToDeviceMessage>> receive_sync_messages(const SyncCryptoChanges& changes) {
    auto events = receive_sync_changes(changes);
    if (!events) return std::unexpected(events.error());
    std::vector<ToDeviceMessage> out;
    out.reserve(events->size());
    for (auto& e : *events) {
      ToDeviceMessage m;
      m.sender = json_string(e, "sender");
      m.event = std::move(e);
      out.push_back(std::move(m));
    }
    return out;
  }
};

}  // namespace mx
