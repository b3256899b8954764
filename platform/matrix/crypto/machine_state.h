// The inner state of OlmMachine, shared by the files that implement it. Not part of the interface.
#pragma once

#include <spdlog/spdlog.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mx/crypto/backups/backup.h"
#include "mx/crypto/megolm/group_sessions.h"
#include "mx/crypto/olm/session.h"
#include "mx/crypto/olm_machine.h"
#include "mx/crypto/store/crypto_store.h"
#include "mx/crypto/verification/sas.h"
#include "mx/base/json_read.h"

namespace mx::crypto {

inline constexpr const char* kOlmAlgorithm = "m.olm.v1.curve25519-aes-sha2";
inline constexpr const char* kMegolmAlgorithm = "m.megolm.v1.aes-sha2";
inline constexpr std::int64_t kVerificationTimeoutMs = 10 * 60 * 1000;
inline constexpr std::int64_t kRequestFutureToleranceMs = 5 * 60 * 1000;
// Olm ciphertexts already taken are remembered for this long, and at most this many of them: a copy
// older than that no longer decrypts anyway, as its one-time key and ratchet step are used up.
inline constexpr std::int64_t kOlmMessageMemoryMs = 30LL * 24 * 60 * 60 * 1000;
inline constexpr std::size_t kMaxOlmMessages = 5000;
// Megolm message indices taken are remembered for this long, and at most this many per session (the
// lowest indices, a session's oldest messages, go first). Records are pruned when the store opens and
// about once a day after.
inline constexpr std::int64_t kMegolmIndexMemoryMs = 90LL * 24 * 60 * 60 * 1000;
inline constexpr std::size_t kMaxIndicesPerSession = 5000;
inline constexpr std::int64_t kMegolmIndexPruneIntervalMs = 24LL * 60 * 60 * 1000;
// Room keys per key backup upload: a device with years of history sends them in many requests.
inline constexpr std::size_t kBackupBatchSize = 200;

// Store record kinds.
namespace kinds {
inline constexpr const char* account = "account";
inline constexpr const char* olm_session = "olm_session";
inline constexpr const char* inbound_group = "inbound_group";
inline constexpr const char* outbound_group = "outbound_group";
inline constexpr const char* device = "device";
inline constexpr const char* identity = "identity";
inline constexpr const char* tracked = "tracked";
inline constexpr const char* private_key = "private_key";
inline constexpr const char* olm_message = "olm_message";
inline constexpr const char* megolm_index = "megolm_index";
inline constexpr const char* backup = "backup";
inline constexpr const char* secret_storage = "secret_storage";
inline constexpr const char* encrypted_room = "encrypted_room";
}  // namespace kinds

struct InboundRecord {
  std::unique_ptr<InboundGroupSession> session;
  std::string room_id;
  std::string sender_key;
  std::string claimed_ed25519;
  bool forwarded = false;
  // The backup version this copy of the session was uploaded to; empty while it is in none.
  std::string backed_up_to;
};

struct OutboundRecord {
  std::unique_ptr<OutboundGroupSession> session;
  std::int64_t created_ms = 0;
  std::uint32_t messages = 0;
  bool shared = false;
  std::set<std::pair<std::string, std::string>> shared_with;  // (user, device)
  EncryptionSettings settings;
};

struct IdentityRecord {
  UserIdentity identity;
  std::string verified_master;  // the master key the user verified (SAS or secret storage); empty: none
  // The master key changed while the identity before it was trusted here, and the user has not
  // acknowledged the change (nor verified the new key) since.
  bool changed_since_verified = false;
};

// The key of the account's secret storage, kept once this device set up recovery or recovered with
// it, so that keys made later (cross-signing set up after recovery) go into the same storage.
struct HeldStorageKey {
  std::string key_id;
  Bytes key;
};

struct PendingRequest {
  RequestKind kind;
  nlohmann::json extra;
};

struct Flow {
  std::string flow_id;
  std::string other_user;
  std::optional<std::string> other_device;
  std::optional<std::string> room_id;
  bool we_started = false;
  bool ready = false;
  std::vector<std::string> their_methods;
  std::int64_t last_activity_ms = 0;
  // SAS
  std::unique_ptr<SasKeys> sas;
  bool we_started_sas = false;
  bool accepted = false;  // accept sent or received
  nlohmann::json start_content;
  std::string commitment;
  std::string mac_method;
  std::vector<std::string> sas_methods;
  std::string their_key;
  bool key_sent = false;
  std::optional<nlohmann::json> their_mac;
  bool confirmed = false;
  bool mac_verified = false;
  bool done_sent = false;
  bool done_received = false;
  bool cancelled = false;
  std::string cancel_code;
  std::string cancel_reason;   // the other side's words, when it cancelled
  bool cancelled_here = false; // this device sent the cancellation
  // Another device of this user answered the request, or the flow went on or ended without this
  // device: it steps out and sends nothing more.
  bool answered_elsewhere = false;
};

struct OlmMachine::State {
  std::string user_id;
  std::string device_id;
  Clock clock;
  std::unique_ptr<CryptoStore> store;
  std::unique_ptr<Account> account;
  bool device_keys_published = false;

  std::map<std::string, std::vector<std::unique_ptr<Session>>> olm_sessions;  // by sender curve25519 key
  std::map<std::string, std::map<std::string, Device>> devices;
  std::map<std::string, IdentityRecord> identities;
  std::map<std::string, bool> tracked;  // user -> needs a key query
  std::map<std::pair<std::string, std::string>, InboundRecord> inbound;  // (room, session id)
  std::map<std::string, OutboundRecord> outbound;                        // by room

  std::map<std::string, PendingRequest> pending;  // sent, awaiting their answer
  std::deque<OutgoingRequest> queue;              // waiting to be handed out
  bool upload_in_flight = false;
  bool query_in_flight = false;
  std::map<std::string, int> otk_counts;
  bool fallback_needed = false;
  // Why the last outgoing_requests() held the key upload back (new keys it could not save or sign).
  std::optional<Error> upload_held_back;
  std::uint64_t next_request = 0;

  // Hashes of the Olm ciphertexts taken, with when they were taken.
  std::map<std::string, std::int64_t> seen_olm_messages;
  // Megolm message indices already decrypted: (session id, index) -> (event id, origin_server_ts).
  // A cache of the store's megolm_index records.
  std::map<std::pair<std::string, std::uint32_t>, std::pair<std::string, std::int64_t>> seen_indices;
  // When each stored megolm_index record was taken, by session id and index, for pruning them.
  std::map<std::string, std::map<std::uint32_t, std::int64_t>> index_taken;
  std::int64_t indices_pruned_at = 0;
  // Reports made while answers were handled (keys imported from a backup), for the next caller.
  SyncOutcome background;
  // Undecryptable events by session id, retried when the key arrives.
  std::map<std::string, std::vector<std::pair<std::string, nlohmann::json>>> waiting_events;
  // Notices that a sender withheld a room key, by (room, session). They usually come unencrypted,
  // so anyone could send one: a notice only names the reason an event of its own sender, from the
  // device key it names, cannot be read, and never keeps a key out.
  struct WithheldNotice {
    std::string code;
    std::string sender;
    std::string sender_key;
  };
  std::map<std::pair<std::string, std::string>, WithheldNotice> withheld;
  std::map<std::string, std::pair<std::string, std::string>> key_requests;  // request id -> (room, session)
  std::map<std::string, std::string> secret_requests;                          // request id -> name
  std::vector<nlohmann::json> unanswered_key_requests;                         // waiting for an Olm session

  // Private cross-signing keys (seeds), by usage.
  std::map<std::string, Bytes> cross_signing_private;
  std::map<std::string, Bytes> pending_cross_signing;  // generated, upload not yet confirmed
  nlohmann::json pending_cross_signing_public;

  std::map<std::pair<std::string, std::string>, Flow> flows;  // (user, flow id)

  std::optional<std::string> backup_version;
  std::optional<BackupKey> backup_key;
  std::optional<BackupKey> pending_backup_key;
  bool backup_upload_in_flight = false;

  std::optional<HeldStorageKey> storage_key;
  std::optional<HeldStorageKey> pending_storage_key;  // made by enable_recovery, not yet the account's default

  ~State();

  std::string new_request_id();
  std::int64_t now() const { return clock(); }
  OutgoingRequest make_request(RequestKind kind, std::string method, std::string path, nlohmann::json body);
  // Hands a request out and remembers it until its answer arrives.
  OutgoingRequest track(OutgoingRequest r);
  void enqueue(OutgoingRequest r) { queue.push_back(std::move(r)); }

  // Persistence.
  Status save_account();
  Status save_olm_session(const std::string& sender_key, const Session& s);
  Status save_inbound(const InboundRecord& r);
  StoreWrite inbound_write(const InboundRecord& r) const;
  Status save_outbound(const std::string& room_id, const OutboundRecord& r);
  Status save_device(const Device& d);
  Status save_identity(const IdentityRecord& r);
  void keep_tracked(const std::string& user, bool dirty);
  Status save_tracked(const std::string& user, bool dirty);
  Status save_private_keys();
  Status save_backup();
  Status save_storage_key();
  Status load();
  // The Olm message records to delete so that those kept are recent and few.
  std::vector<StoreWrite> prune_olm_messages();
  // Deletions of the megolm_index records past their age (over all sessions, when `all`) or past the
  // count of `session_id`.
  std::vector<StoreWrite> prune_megolm_indices(bool all, const std::string& session_id = {});
  Status load_megolm_indices();
  // False when this message index of the session already decrypted another event.
  Result<bool> claim_message_index(const std::string& session_id, std::uint32_t index, const std::string& event_id,
                                   std::int64_t ts);

  // Devices and trust.
  const Device* find_device(const std::string& user, const std::string& device) const;
  const Device* device_by_curve_key(const std::string& user, const std::string& curve25519) const;
  bool identity_trusted(const std::string& user) const;
  bool own_identity_trusted() const;
  // Whether this machine trusts the device's keys; its own device always counts.
  bool device_verified(const Device& d) const;
  bool device_cross_signed(const Device& d) const;
  // This device as its user's cross-signing sees it: signed by the account's self-signing key, with
  // the account's master key trusted here (held or verified).
  bool own_device_cross_verified() const;
  // A device as the user is told: this device only when its cross-signing vouches for it.
  bool device_shown_verified(const Device& d) const;
  // Takes the self-signing signature of this device that the homeserver accepted into its record.
  Status keep_own_device_signature(const nlohmann::json& signatures, const nlohmann::json& response);
  // With the self-signing key here and the account's master key trusted, this device signs its own
  // keys (the upload is queued), as a set-up does: taking the keys from recovery or from another
  // verified device verifies it.
  void cross_sign_own_device();
  // Another user's master key signed with this account's user-signing key, marked verified and
  // saved; the signature's upload (untracked). Fails without the user-signing key here.
  Result<OutgoingRequest> sign_user_master_key(IdentityRecord& identity);

  // Olm.
  Result<nlohmann::json> signed_device_keys() const;
  Result<std::optional<OutgoingRequest>> key_upload();
  Result<nlohmann::json> olm_encrypt(const Device& to, const std::string& type, const nlohmann::json& content);
  bool has_olm_session(const Device& d) const { return olm_sessions.count(d.curve25519) > 0; }
  OutgoingRequest to_device_request(const std::string& type, const nlohmann::json& messages);
  std::optional<ToDeviceEvent> decrypt_to_device(const nlohmann::json& event, SyncOutcome& out);
  // One to-device event of a sync, with its type and sender already checked to be strings.
  void receive_to_device(const nlohmann::json& event, SyncOutcome& out);
  void handle_decrypted(const ToDeviceEvent& e, SyncOutcome& out);
  Status handle_keys_query(const nlohmann::json& response);
  Status handle_keys_claim(const nlohmann::json& response);

  // Megolm.
  Status add_inbound(InboundRecord r, SyncOutcome* out);
  void retry_waiting(const std::string& session_id, SyncOutcome& out);
  std::expected<DecryptedRoomEvent, DecryptionError> decrypt_megolm(const std::string& room_id,
                                                                    const nlohmann::json& event, bool remember);
  void handle_room_key(const ToDeviceEvent& e, SyncOutcome& out);
  void handle_forwarded_room_key(const ToDeviceEvent& e, SyncOutcome& out);
  void handle_key_request(const nlohmann::json& event);
  bool answer_key_request(const nlohmann::json& event);
  void handle_secret_request(const nlohmann::json& event);
  void handle_secret_send(const ToDeviceEvent& e);
  Status store_secret(const std::string& name, const std::string& secret);
  // A global account-data write, handed out tracked.
  OutgoingRequest account_data_request(const std::string& type, nlohmann::json content);

  // Verification.
  void handle_verification_event(const std::string& type, const std::string& sender, const nlohmann::json& content,
                                 const std::optional<std::string>& room_id, SyncOutcome* out);
  OutgoingRequest verification_message(Flow& f, const std::string& type, nlohmann::json content);
  OutgoingRequest cancel_flow(Flow& f, const std::string& code, const std::string& reason);
  std::vector<OutgoingRequest> check_timeouts();
  std::optional<OutgoingRequest> send_sas_key(Flow& f);
  Result<std::vector<OutgoingRequest>> finish_if_possible(Flow& f);
  Flow* find_flow(const std::string& user, const std::string& flow_id);

  // Backups.
  bool waits_for_backup(const InboundRecord& r) const { return backup_version && r.backed_up_to != *backup_version; }
  std::optional<OutgoingRequest> backup_upload();
  // Marks the sessions of an answered upload as being in the backup version it went to.
  Status mark_backed_up(const nlohmann::json& uploaded);
  // The keys of a download from backup `version`, which holds them from then on.
  Status import_backup(const nlohmann::json& response, const std::optional<std::string>& room_id,
                       const std::string& version);
};

std::string pair_key(const std::string& a, const std::string& b);
// A [first, second] pair of strings (as pair_key writes them), or nothing.
std::optional<std::pair<std::string, std::string>> string_pair(const nlohmann::json& pair);

// Handles one item of a batch (an event, one user's keys, one backed-up key) alone: an exception it
// throws is logged and the item skipped, so the rest of the batch is still handled. False when it threw.
template <typename Handle>
bool handle_alone(std::string_view what, std::string_view from, Handle&& handle) noexcept {
  try {
    handle();
    return true;
  } catch (const std::exception& e) {
    spdlog::warn("crypto: skipped {} from {}: {}", what, from, e.what());
  } catch (...) {
    spdlog::warn("crypto: skipped {} from {}", what, from);
  }
  return false;
}

}  // namespace mx::crypto
