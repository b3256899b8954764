// OlmMachine: the end-to-end encryption state of one device, free of I/O. The client feeds it what sync
// brings (to-device events, device-list changes, one-time-key counts) and the answers to the requests it
// asked for; it gives back the requests to send and the decrypted results. Every key and session it
// holds lives in its encrypted crypto store.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mx/base/error.h"
#include "mx/crypto/identities/identities.h"
#include "mx/crypto/olm/account.h"
#include "mx/primitives/primitives.h"

namespace mx::crypto {

enum class RequestKind {
  KeysUpload,
  KeysQuery,
  KeysClaim,
  ToDevice,
  SignatureUpload,
  SigningKeysUpload,
  RoomMessage,
  AccountData,
  BackupCreate,
  BackupUpload,
  BackupDownload,
};

// One homeserver request. The transport sends `body` with `method` to `path` and reports the answer
// with mark_request_as_sent(request_id, answer). To-device and room sends use request_id as their
// transaction id.
struct OutgoingRequest {
  std::string request_id;
  RequestKind kind = RequestKind::ToDevice;
  std::string method;
  std::string path;
  nlohmann::json body;
  std::string room_id;     // RoomMessage: the room to send to
  std::string event_type;  // RoomMessage, ToDevice, AccountData: the event type
};

struct SyncChanges {
  nlohmann::json to_device_events = nlohmann::json::array();
  std::vector<std::string> changed_users;
  std::vector<std::string> left_users;
  std::map<std::string, int> one_time_key_counts;
  std::optional<std::vector<std::string>> unused_fallback_key_types;
};

// A to-device event as the application may use it, with what every check of its sender needs.
struct ToDeviceEvent {
  nlohmann::json event;                      // {"type", "sender", "content"}, decrypted when it was encrypted
  std::string sender;                        // the user the homeserver named as sender
  bool encrypted = false;                    // it arrived Olm-encrypted
  std::optional<std::string> sender_device;  // the device whose Olm session it came through, when known
  std::string sender_key;                    // that Olm session's Curve25519 key; empty when not encrypted
  bool sender_verified = false;              // that device is verified
};

struct RoomKeyInfo {
  std::string room_id;
  std::string session_id;
  std::string sender_key;
};

enum class SenderTrust { Verified, Unverified, UnknownDevice };

// The device a room key came from, as its sender's published devices tell it now.
enum class SenderDevice {
  VerifiedByOwner,     // its owner's cross-signing (or this device's own check) vouches for it
  NotVerifiedByOwner,  // one of the sender's devices, which its owner has not signed
  Unknown,             // none of the sender's published devices
  Mismatched,          // the keys belong to another user's device, or not together to one of the sender's
};

struct DecryptedRoomEvent {
  nlohmann::json event;  // the event with its decrypted "type" and "content"
  std::string sender_curve25519;
  std::string sender_claimed_ed25519;
  std::optional<std::string> sender_device;
  SenderTrust trust = SenderTrust::UnknownDevice;
  bool forwarded = false;  // the key came from a key share or backup rather than from the sender
};

enum class DecryptionErrorKind { MissingRoomKey, UnknownMessageIndex, Withheld, Malformed, Replayed, ForgedSender };

struct DecryptionError {
  DecryptionErrorKind kind;
  std::string text;
  std::string session_id;
};

// Events that could not be decrypted before and could be once their key arrived.
struct DecryptionReport {
  std::string room_id;
  std::vector<std::string> event_ids;
  std::vector<DecryptedRoomEvent> events;
};

struct SyncOutcome {
  std::vector<ToDeviceEvent> to_device;
  std::vector<RoomKeyInfo> room_keys;
  std::vector<DecryptionReport> redecrypted;
  std::vector<std::string> refused;  // why each refused to-device message was dropped
  std::vector<std::string> verification_requests;  // flow ids of new incoming requests
};

struct EncryptionSettings {
  std::int64_t rotation_period_ms = 604800000;  // one week
  std::uint32_t rotation_period_msgs = 100;
  bool only_verified_devices = false;
  // The room's history visibility the session was made under: a change starts a new session, so
  // that those the new visibility lets in or keeps out read only the messages meant for them.
  std::string history_visibility;
};

// A room's settings from the content of its "m.room.encryption" event and its history visibility;
// the rest (which devices get the key) from `base`. A period that is missing or not a whole number
// in range keeps its default.
EncryptionSettings room_encryption_settings(const nlohmann::json& encryption_content, const std::string& history_visibility,
                                            EncryptionSettings base = {});

struct DeviceInfo {
  Device device;
  bool verified = false;
  bool cross_signed = false;  // its keys carry a valid signature of its user's self-signing key
};

struct CrossSigningStatus {
  bool has_master = false;
  bool has_self_signing = false;
  bool has_user_signing = false;
};

enum class VerificationPhase { Requested, Ready, Started, KeysExchanged, Confirmed, Done, Cancelled };

struct VerificationState {
  std::string flow_id;
  std::string other_user;
  std::optional<std::string> other_device;
  std::optional<std::string> room_id;
  VerificationPhase phase = VerificationPhase::Requested;
  bool we_started = false;       // this device sent the request
  bool is_sas = false;           // an SAS flow has started
  bool we_started_sas = false;
  bool waiting_for_our_accept = false;
  bool can_present = false;      // the short authentication string can be shown
  std::vector<std::pair<std::string, std::string>> emoji;  // symbol, description
  std::vector<int> decimals;
  std::string cancel_code;
  std::string cancel_reason;       // the other side's reason, when it cancelled (bounded, may be empty)
  bool cancelled_here = false;     // this device cancelled
  // Cancelled for this device because another device of the user answered the request (or the flow
  // went on or ended without it): nothing to show, nothing to send.
  bool answered_elsewhere = false;
};

struct BackupTrust {
  bool trusted = false;
  std::string reason;
};

struct RecoverySetup {
  std::string recovery_key;
  std::vector<OutgoingRequest> requests;  // account data to store
};

// What secret storage needs so that it holds the private cross-signing keys of this device.
struct SecretStorageUpdate {
  enum class Kind {
    NoStorage,   // the account has no secret storage: the keys go in when recovery is set up
    KeyNotHere,  // this device does not hold the storage key: the keys go in when it recovers here
    Ready,       // `requests` write the keys the storage lacks (none when it holds them all)
  };
  Kind kind = Kind::NoStorage;
  std::vector<OutgoingRequest> requests;
};

class OlmMachine {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds since the Unix epoch

  static Result<std::unique_ptr<OlmMachine>> open(const std::string& user_id, const std::string& device_id,
                                                  const std::filesystem::path& store_path, const Bytes& store_key,
                                                  Clock clock = {});
  // The user and device whose keys the store at `store_path` holds; none for a store no machine has
  // opened yet. `open` refuses a store of another user or device.
  static Result<std::optional<std::pair<std::string, std::string>>> store_owner(const std::filesystem::path& store_path,
                                                                              const Bytes& store_key);
  ~OlmMachine();

  const std::string& user_id() const;
  const std::string& device_id() const;
  IdentityKeys identity_keys() const;

  // Sync and the background requests. Each to-device event is handled alone: one that is malformed
  // or cannot be handled is refused (its reason in `refused`) and the others still are.
  SyncOutcome receive_sync_changes(const SyncChanges& changes);
  void update_tracked_users(const std::vector<std::string>& users);
  // The background requests waiting. New keys go out only once the account holding their private
  // parts is saved: while that save (or their signing) fails the upload stays back, the failure is
  // key_upload_held_back(), and each call tries again.
  std::vector<OutgoingRequest> outgoing_requests();
  std::optional<Error> key_upload_held_back() const;
  // Brings what the store holds to the disk. Keys and sessions handed out by key_upload (through
  // outgoing_requests), share_room_key, encrypt_room_event and encrypt_to_device are on the disk
  // before those return; a caller sending other requests calls this first.
  Status make_durable();
  Status mark_request_as_sent(const std::string& request_id, const nlohmann::json& response);
  // A request that failed: the background ones are handed out again by the next outgoing_requests().
  void mark_request_as_failed(const std::string& request_id);
  // Room keys and re-decryption reports that answers brought (keys imported from a backup) since the
  // last call.
  SyncOutcome take_background_outcome();

  // Olm.
  std::optional<OutgoingRequest> get_missing_sessions(const std::vector<std::string>& users);
  Result<OutgoingRequest> encrypt_to_device(const std::string& user_id, const std::string& device_id,
                                            const std::string& event_type, const nlohmann::json& content);

  // Megolm.
  Result<std::vector<OutgoingRequest>> share_room_key(const std::string& room_id,
                                                      const std::vector<std::string>& members,
                                                      const EncryptionSettings& settings = {});
  Result<nlohmann::json> encrypt_room_event(const std::string& room_id, const std::string& event_type,
                                            const nlohmann::json& content);
  std::expected<DecryptedRoomEvent, DecryptionError> decrypt_room_event(const std::string& room_id,
                                                                        const nlohmann::json& event);
  void invalidate_group_session(const std::string& room_id);
  // Asks the user's other devices for the key of an event that could not be decrypted.
  Result<OutgoingRequest> request_room_key(const std::string& room_id, const nlohmann::json& event);

  // Devices and identities.
  std::optional<DeviceInfo> device(const std::string& user_id, const std::string& device_id) const;
  std::vector<DeviceInfo> devices(const std::string& user_id) const;
  Status set_local_trust(const std::string& user_id, const std::string& device_id, LocalTrust trust);
  std::optional<UserIdentity> user_identity(const std::string& user_id) const;
  bool is_user_verified(const std::string& user_id) const;
  // How the device a room key came from (its Curve25519 key and the signing key the key claimed)
  // stands among the sender's devices known now.
  SenderDevice sender_device(const std::string& sender, const std::string& sender_key,
                             const std::string& claimed_ed25519) const;
  // A person whose identity this device trusted has published another master key: true until the
  // user acknowledges the change or verifies the new key. Never the signed-in user.
  bool identity_changed(const std::string& user_id) const;
  std::vector<std::string> changed_identities() const;
  Status acknowledge_identity_change(const std::string& user_id);
  // "Unknown", "Verified" or "Unverified": this device as its own user's cross-signing sees it.
  std::string own_verification_state() const;

  // Cross-signing.
  CrossSigningStatus cross_signing_status() const;
  // The key upload (carrying `auth` when given) and the signature of this device. Repeated calls reuse
  // the keys created first until the upload succeeded.
  Result<std::vector<OutgoingRequest>> bootstrap_cross_signing(const std::optional<nlohmann::json>& auth);
  Result<OutgoingRequest> verify_user(const std::string& user_id);

  // Verification (SAS), over to-device messages or in a room.
  Result<OutgoingRequest> request_verification(const std::string& user_id, const std::string& device_id);
  Result<OutgoingRequest> request_verification_in_room(const std::string& room_id, const std::string& user_id);
  // In-room verification events (m.key.verification.* and requests) from a room's timeline; the flow
  // id when the event is a new request.
  std::optional<std::string> receive_room_verification_event(const std::string& room_id, const nlohmann::json& event);
  std::optional<VerificationState> verification(const std::string& user_id, const std::string& flow_id) const;
  Result<std::optional<OutgoingRequest>> accept_verification_request(const std::string& user_id,
                                                                     const std::string& flow_id);
  Result<std::optional<OutgoingRequest>> start_sas(const std::string& user_id, const std::string& flow_id);
  Result<std::optional<OutgoingRequest>> accept_sas(const std::string& user_id, const std::string& flow_id);
  Result<std::vector<OutgoingRequest>> confirm_sas(const std::string& user_id, const std::string& flow_id);
  Result<std::optional<OutgoingRequest>> cancel_verification(const std::string& user_id, const std::string& flow_id,
                                                             const std::string& code = "m.user");

  // Key backup. Every inbound session this device holds goes to the backup it is connected to, old
  // and new: outgoing_requests() hands out the next batch of those the backup lacks. The store keeps
  // which backup version each session is in, so a new or another backup gets them all and a restart
  // continues with those not yet taken.
  Result<OutgoingRequest> create_backup_version();
  BackupTrust verify_backup(const nlohmann::json& backup_version_info) const;
  // Uses a backup version the homeserver holds, with its private key; an empty key means the one this
  // device took from secret storage or a secret share.
  Status enable_backup(const nlohmann::json& backup_version_info, const Bytes& private_key);
  bool backups_enabled() const;
  std::optional<std::string> backup_version() const;
  // The sessions the connected backup still lacks (none while there is no backup).
  std::size_t room_keys_pending_backup() const;
  // The download of all backed-up keys, or those of one room; its answer imports them.
  Result<OutgoingRequest> backup_download_request(const std::optional<std::string>& room_id = {});

  // Secret storage and recovery. Setting up recovery, and recovering, keep the storage key on this
  // device (in the crypto store), so that cross-signing keys made here later are stored too.
  Result<RecoverySetup> enable_recovery(const std::optional<std::string>& passphrase);
  // `account_data` maps account-data types to contents as the homeserver holds them. Takes the
  // cross-signing keys and the backup key onto this device.
  Status recover_with_secret(const std::string& recovery_key_or_passphrase,
                             const std::map<std::string, nlohmann::json>& account_data);
  // The writes that put the private cross-signing keys this device holds (those the account
  // publishes) into the account's secret storage, encrypted with its default key, where it lacks
  // them. `account_data` as for recover_with_secret.
  SecretStorageUpdate cross_signing_to_secret_storage(const std::map<std::string, nlohmann::json>& account_data);
  // Asks the user's other verified devices for a secret.
  Result<OutgoingRequest> request_secret(const std::string& name);

  // The rooms seen encrypted, kept in the crypto store (which a cache clear leaves alone), so that
  // no later room state can make one of them unencrypted. Safe from any thread.
  Result<bool> room_seen_encrypted(const std::string& room_id) const;
  Status remember_room_encrypted(const std::string& room_id);
  Result<std::vector<std::string>> rooms_seen_encrypted() const;

  struct State;

 private:
  explicit OlmMachine(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace mx::crypto
