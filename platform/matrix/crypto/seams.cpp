/*
 * Puts a lock around a shared OlmMachine and carries its requests to the homeserver through the
 * send_ callback. Each call into the machine takes the lock for a short scope that closes before
 * the next co_await, so other callers can use the machine while a request is in flight. Answers go
 * back into the machine, which needs them before the next step can build on them. Sync results
 * also gather in last_ until take_last_outcome collects them.
 */
#include "matrix/crypto/seams.h"

namespace mx::crypto {

using nlohmann::json;

MachineSeams::MachineSeams(std::shared_ptr<OlmMachine> machine, Send send, Members members, EncryptionSettings settings)
    : machine_(std::move(machine)), send_(std::move(send)), members_(std::move(members)), settings_(settings) {}

// Passes on just the type and content of the decrypted event; a failure becomes a crypto error
// with the machine's text.
mx::Result<json> MachineSeams::decrypt_room_event(const std::string& room_id, const json& event) {
  std::lock_guard guard(lock_);
  auto d = machine_->decrypt_room_event(room_id, event);
  if (!d) return mx::fail(mx::ErrorKind::crypto, d.error().text);
  json out = {{"type", d->event["type"]}, {"content", d->event["content"]}};
  return out;
}

mx::Result<std::vector<json>> MachineSeams::receive_sync_changes(const SyncCryptoChanges& changes) {
  std::lock_guard guard(lock_);
  SyncChanges c;
  c.to_device_events = json(changes.to_device);
  c.changed_users = changes.device_lists_changed;
  c.left_users = changes.device_lists_left;
  for (const auto& [k, v] : changes.one_time_key_counts) c.one_time_key_counts[k] = static_cast<int>(v);
  c.unused_fallback_key_types = changes.unused_fallback_key_types;
  SyncOutcome out = machine_->receive_sync_changes(c);
  std::vector<json> events;
  for (const auto& e : out.to_device) events.push_back(e.event);
  // Appended rather than assigned, so results of several syncs survive until they are taken.
  last_.to_device.insert(last_.to_device.end(), out.to_device.begin(), out.to_device.end());
  last_.room_keys.insert(last_.room_keys.end(), out.room_keys.begin(), out.room_keys.end());
  last_.redecrypted.insert(last_.redecrypted.end(), out.redecrypted.begin(), out.redecrypted.end());
  last_.refused.insert(last_.refused.end(), out.refused.begin(), out.refused.end());
  last_.verification_requests.insert(last_.verification_requests.end(), out.verification_requests.begin(),
                                     out.verification_requests.end());
  return events;
}

SyncOutcome MachineSeams::take_last_outcome() {
  std::lock_guard guard(lock_);
  // Reads and resets under one lock, so a sync finishing in between cannot lose its results.
  return std::exchange(last_, SyncOutcome{});
}

// Sends in order, one at a time, and stops at the first failure. The vector is taken by value, so
// it lives in the coroutine across the suspensions.
QCoro::Task<mx::Result<void>> MachineSeams::send_all(std::vector<OutgoingRequest> requests) {
  for (const auto& r : requests) {
    mx::Result<std::string> answer = co_await send_(r);
    if (!answer) {
      std::lock_guard guard(lock_);
      machine_->mark_request_as_failed(r.request_id);
      co_return std::unexpected(answer.error());
    }
    // With exceptions turned off, bad input gives a discarded value instead of a throw.
    json parsed = json::parse(*answer, nullptr, false);
    if (parsed.is_discarded()) co_return mx::fail(mx::ErrorKind::crypto, "the homeserver's answer is not JSON");
    Status marked;
    {
      std::lock_guard guard(lock_);
      marked = machine_->mark_request_as_sent(r.request_id, parsed);
    }
    if (!marked) co_return mx::fail(mx::ErrorKind::crypto, marked.error().full_text());
  }
  co_return mx::Result<void>{};
}

QCoro::Task<mx::Result<void>> MachineSeams::send_outgoing_requests() {
  std::vector<OutgoingRequest> requests;
  {
    std::lock_guard guard(lock_);
    requests = machine_->outgoing_requests();
  }
  co_return co_await send_all(std::move(requests));
}

// The order matters: device lists are queried first, then sessions claimed for devices lacking
// one, then the room key shared over those sessions, and the event is encrypted last. Any failing
// step ends the call before encryption.
QCoro::Task<mx::Result<EncryptedContent>> MachineSeams::encrypt_room_event(const std::string& room_id,
                                                                           const std::string& event_type,
                                                                           const json& content) {
  std::vector<std::string> members = members_(room_id);
  {
    std::lock_guard guard(lock_);
    machine_->update_tracked_users(members);
  }
  auto queried = co_await send_outgoing_requests();
  if (!queried) co_return std::unexpected(queried.error());
  std::optional<OutgoingRequest> claim;
  {
    std::lock_guard guard(lock_);
    claim = machine_->get_missing_sessions(members);
  }
  // No claim means the machine reported no missing sessions.
  if (claim) {
    std::vector<OutgoingRequest> claims;
    claims.push_back(*claim);
    auto sent = co_await send_all(std::move(claims));
    if (!sent) co_return std::unexpected(sent.error());
  }
  std::vector<OutgoingRequest> shares;
  {
    std::lock_guard guard(lock_);
    auto r = machine_->share_room_key(room_id, members, settings_);
    if (!r) co_return mx::fail(mx::ErrorKind::crypto, r.error().full_text());
    shares = std::move(*r);
  }
  auto shared = co_await send_all(std::move(shares));
  if (!shared) co_return std::unexpected(shared.error());
  Result<json> encrypted;
  {
    std::lock_guard guard(lock_);
    encrypted = machine_->encrypt_room_event(room_id, event_type, content);
  }
  if (!encrypted) co_return mx::fail(mx::ErrorKind::crypto, encrypted.error().full_text());
  EncryptedContent out;
  out.content = std::move(*encrypted);
  co_return out;
}

}  // namespace mx::crypto
