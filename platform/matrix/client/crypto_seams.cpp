#include "mx/client/crypto_seams.h"

#include <spdlog/spdlog.h>

#include <QUrl>

#include "mx/client/client.h"

namespace mx::crypto {

using nlohmann::json;

namespace {

// Splits "a=1&b=2" into its unencoded pairs.
std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(start, end - start);
    std::size_t eq = item.find('=');
    auto decode = [](const std::string& s) { return QUrl::fromPercentEncoding(QByteArray::fromStdString(s)).toStdString(); };
    if (!item.empty()) out.emplace_back(decode(item.substr(0, eq)), eq == std::string::npos ? "" : decode(item.substr(eq + 1)));
    start = end + 1;
  }
  return out;
}

QCoro::Task<mx::Result<std::string>> send_request(mx::Client* client, OutgoingRequest r) {
  if (r.kind == RequestKind::RoomMessage) {
    // Room messages go through the client's send path, so they are encrypted in encrypted rooms.
    auto sent = co_await client->send_event(r.room_id, r.event_type, r.body, r.request_id);
    if (!sent) co_return std::unexpected(sent.error());
    co_return json{{"event_id", *sent}}.dump();
  }
  mx::http::Request req;
  req.method = QByteArray::fromStdString(r.method);
  std::size_t q = r.path.find('?');
  req.path = r.path.substr(0, q);
  if (q != std::string::npos) req.query = query_pairs(r.path.substr(q + 1));
  if (r.method != "GET") req.json = r.body;
  auto answer = co_await client->call(std::move(req));
  if (!answer) co_return std::unexpected(answer.error());
  co_return answer->body.dump();
}

QCoro::Task<mx::Result<std::vector<std::string>>> room_members(mx::Client* client, std::string room_id) {
  // Once the whole list is stored, the syncs keep it current: only a list not yet complete (never
  // fetched, or gapped by a limited sync) costs a request to the homeserver before a send.
  std::optional<std::vector<json>> stored;
  const Status read = client->stores()->state->read([&]() -> Status {
    auto complete = client->stores()->state->member_list_complete(room_id);
    if (!complete) return std::unexpected(complete.error());
    if (!*complete) return {};
    auto events = client->stores()->state->state_events(room_id, "m.room.member");
    if (!events) return std::unexpected(events.error());
    stored = std::move(*events);
    return {};
  });
  if (!read) co_return std::unexpected(read.error());
  std::vector<json> events;
  if (stored) {
    events = std::move(*stored);
  } else {
    auto fetched = co_await client->fetch_members(room_id);
    if (!fetched) co_return std::unexpected(fetched.error());
    events = std::move(*fetched);
  }
  std::vector<std::string> out;
  for (const auto& e : events) {
    const json* content = json_object(e, "content");
    std::string membership = content ? json_string(*content, "membership") : std::string();
    std::string user = json_string(e, "state_key");
    if (!user.empty() && (membership == "join" || membership == "invite")) out.push_back(user);
  }
  co_return out;
}

// The room's rotation periods and history visibility as its stored state gives them; a room without
// the events gets the defaults (and the visibility "shared", the homeserver's default).
mx::Result<EncryptionSettings> stored_room_settings(mx::Client& client, const std::string& room_id, const EncryptionSettings& base) {
  json encryption_content = json::object();
  std::string visibility = "shared";
  auto& state = *client.stores()->state;
  const Status read = state.read([&]() -> Status {
    auto encryption = state.state_event(room_id, "m.room.encryption", "");
    if (!encryption) return std::unexpected(encryption.error());
    if (*encryption) encryption_content = json_object_or_empty(**encryption, "content");
    auto history = state.state_event(room_id, "m.room.history_visibility", "");
    if (!history) return std::unexpected(history.error());
    if (*history)
      if (auto v = json_string_view(json_object_or_empty(**history, "content"), "history_visibility")) visibility = std::string(*v);
    return {};
  });
  if (!read) return std::unexpected(read.error().context("could not read the room's encryption settings"));
  return room_encryption_settings(encryption_content, visibility, base);
}

// Adds `from` to the outcome waiting for take_last_outcome(); a caller that never takes it keeps
// only the newest entries.
void append(SyncOutcome& to, SyncOutcome&& from) {
  auto move_all = [](auto& a, auto& b) {
    a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
    if (a.size() > MachineSeams::max_outcome_backlog)
      a.erase(a.begin(), a.end() - static_cast<std::ptrdiff_t>(MachineSeams::max_outcome_backlog));
  };
  move_all(to.to_device, from.to_device);
  move_all(to.room_keys, from.room_keys);
  move_all(to.redecrypted, from.redecrypted);
  move_all(to.refused, from.refused);
  move_all(to.verification_requests, from.verification_requests);
}

}  // namespace

MachineSeams::MachineSeams(std::shared_ptr<OlmMachine> machine, Send send, Members members, EncryptionSettings settings)
    : machine_(std::move(machine)), send_(std::move(send)), members_(std::move(members)), settings_(settings) {}

MachineSeams::Send MachineSeams::send_with(mx::Client& client) {
  return [c = &client](OutgoingRequest r) { return send_request(c, std::move(r)); };
}

MachineSeams::Members MachineSeams::members_from(mx::Client& client) {
  return [c = &client](std::string room_id) { return room_members(c, std::move(room_id)); };
}

void MachineSeams::install(mx::Client& client) {
  client_ = &client;
  client.set_decryptor(this);
  client.set_encryptor(this);
  client.set_crypto_hooks(this);
  client.set_encryption_memory(this);
  // First of the timeline handlers, so those after it find an in-room request already recorded.
  auto& timeline = client.handlers().timeline;
  timeline.insert(timeline.begin(), [this](const std::string& room_id, const TimelineEvent& e) {
    // Each event alone: one the machine cannot handle is skipped, and the sync's other handlers run.
    try {
      const json& event = e.event();
      const std::string type = json_string(event, "type");
      if (type.rfind("m.key.verification.", 0) != 0 && type != "m.room.message") return;
      std::lock_guard guard(lock_);
      if (auto flow = machine_->receive_room_verification_event(room_id, event))
        last_.verification_requests.push_back(*flow);
    } catch (const std::exception& ex) {
      spdlog::warn("crypto: skipped a verification event of {}: {}", room_id, ex.what());
    }
  });
}

mx::Result<bool> MachineSeams::seen_encrypted(const std::string& room_id) {
  {
    std::lock_guard guard(encrypted_rooms_lock_);
    if (encrypted_rooms_.contains(room_id)) return true;
  }
  // The crypto store is safe to read beside the machine's own work; the seams' lock is not taken.
  auto seen = machine_->room_seen_encrypted(room_id);
  if (seen && *seen) {
    std::lock_guard guard(encrypted_rooms_lock_);
    encrypted_rooms_.insert(room_id);
  }
  return seen;
}

mx::Status MachineSeams::remember_encrypted(const std::string& room_id) {
  if (auto seen = seen_encrypted(room_id); seen && *seen) return {};
  if (auto kept = machine_->remember_room_encrypted(room_id); !kept) return kept;
  std::lock_guard guard(encrypted_rooms_lock_);
  encrypted_rooms_.insert(room_id);
  return {};
}

mx::Result<std::vector<std::string>> MachineSeams::encrypted_rooms() {
  auto rooms = machine_->rooms_seen_encrypted();
  if (rooms) {
    std::lock_guard guard(encrypted_rooms_lock_);
    encrypted_rooms_.insert(rooms->begin(), rooms->end());
  }
  return rooms;
}

mx::Result<json> MachineSeams::decrypt_room_event(const std::string& room_id, const json& event) try {
  std::lock_guard guard(lock_);
  // The sender's devices are looked up (with the next requests sent), so their events can be checked
  // against the device that sent them.
  if (std::string sender = json_string(event, "sender"); !sender.empty()) machine_->update_tracked_users({sender});
  auto d = machine_->decrypt_room_event(room_id, event);
  if (!d) return mx::fail(mx::ErrorKind::crypto, d.error().text);
  json out = {{"type", json_string(d->event, "type")}, {"content", json_object_or_empty(d->event, "content")}};
  // Who sent it goes beside the homeserver's unsigned data, which it replaces in the decrypted form.
  const json* outer = json_object(event, "unsigned");
  json unsigned_data = outer ? *outer : json::object();
  DecryptionFacts facts{d->sender_curve25519, d->sender_device, d->sender_claimed_ed25519, d->trust == SenderTrust::Verified,
                        d->forwarded};
  // A sender whose device is not known yet: its keys are being asked for (above), and the room's
  // events are read again once they arrived.
  if (d->trust == SenderTrust::UnknownDevice && unknown_senders_.size() < max_outcome_backlog)
    unknown_senders_.insert({room_id, json_string(event, "sender")});
  unsigned_data[decryption_facts_key] = to_json(facts);
  out["unsigned"] = std::move(unsigned_data);
  return out;
} catch (const std::exception& ex) {
  spdlog::warn("crypto: could not decrypt an event of {}: {}", room_id, ex.what());
  return mx::fail(mx::ErrorKind::crypto, "the event could not be read");
}

void MachineSeams::note_new_keys(const SyncOutcome& outcome) {
  if (!client_) return;  // no event cache to decrypt again
  for (const auto& key : outcome.room_keys)
    if (!key.room_id.empty() && !key.session_id.empty()) keys_arrived_[key.room_id].insert(key.session_id);
}

mx::Result<std::vector<json>> MachineSeams::receive_sync_changes(const SyncCryptoChanges& changes) {
  auto messages = receive_sync_messages(changes);
  if (!messages) return std::unexpected(messages.error());
  std::vector<json> events;
  events.reserve(messages->size());
  for (auto& m : *messages) events.push_back(std::move(m.event));
  return events;
}

mx::Result<std::vector<ToDeviceMessage>> MachineSeams::receive_sync_messages(const SyncCryptoChanges& changes) {
  std::lock_guard guard(lock_);
  SyncChanges c;
  c.to_device_events = json(changes.to_device);
  c.changed_users = changes.device_lists_changed;
  c.left_users = changes.device_lists_left;
  for (const auto& [k, v] : changes.one_time_key_counts) c.one_time_key_counts[k] = static_cast<int>(v);
  c.unused_fallback_key_types = changes.unused_fallback_key_types;
  SyncOutcome out = machine_->receive_sync_changes(c);
  // The machine keeps the keys and secrets these carried; nobody past it needs them.
  for (auto& e : out.to_device) {
    const std::string type = json_string(e.event, "type");
    json* content = json_object(e.event, "content");
    if (!content) continue;
    if (type == "m.room_key" || type == "m.forwarded_room_key") content->erase("session_key");
    if (type == "m.secret.send") content->erase("secret");
  }
  std::vector<ToDeviceMessage> messages;
  messages.reserve(out.to_device.size());
  for (const auto& e : out.to_device)
    messages.push_back(ToDeviceMessage{e.event, e.sender, e.encrypted, e.sender_device, e.sender_key, e.sender_verified});
  note_new_keys(out);
  append(last_, std::move(out));
  return messages;
}

std::set<std::pair<std::string, std::string>> MachineSeams::take_unknown_senders() {
  std::lock_guard guard(lock_);
  return std::exchange(unknown_senders_, {});
}

SyncOutcome MachineSeams::take_last_outcome() {
  std::lock_guard guard(lock_);
  return std::exchange(last_, SyncOutcome{});
}

// Sends each request and reports its answer; a failed one is marked failed (the background ones come
// back with the next round) and the rest still go out. The first error is returned.
QCoro::Task<mx::Result<void>> MachineSeams::send_all(std::vector<OutgoingRequest> requests) {
  if (requests.empty()) co_return mx::Result<void>{};
  {
    // What the requests rest on (keys, sessions, trust) is on the disk before any of them leaves.
    std::lock_guard guard(lock_);
    if (auto durable = machine_->make_durable(); !durable) {
      for (const auto& r : requests) machine_->mark_request_as_failed(r.request_id);
      co_return mx::fail(mx::ErrorKind::crypto, durable.error().text());
    }
  }
  mx::Result<void> first = {};
  for (auto& r : requests) {
    const std::string id = r.request_id;
    mx::Result<std::string> answer = co_await send_(std::move(r));
    if (!answer) {
      std::lock_guard guard(lock_);
      machine_->mark_request_as_failed(id);
      if (first) first = std::unexpected(answer.error());
      continue;
    }
    json parsed = json::parse(*answer, nullptr, false);
    Status marked;
    {
      std::lock_guard guard(lock_);
      if (parsed.is_discarded()) {
        machine_->mark_request_as_failed(id);
        marked = fail("the homeserver's answer is not JSON");
      } else {
        marked = machine_->mark_request_as_sent(id, parsed);
        SyncOutcome background = machine_->take_background_outcome();
        note_new_keys(background);
        append(last_, std::move(background));
      }
    }
    if (!marked && first) first = mx::fail(mx::ErrorKind::crypto, marked.error().text());
  }
  co_return first;
}

QCoro::Task<mx::Result<void>> MachineSeams::send_outgoing_requests() {
  auto sending = send_waiting();
  auto sent = co_await sending;
  auto redecrypting = redecrypt_cached_events();
  auto redecrypted = co_await redecrypting;
  if (!sent) co_return sent;
  co_return redecrypted;
}

QCoro::Task<mx::Result<void>> MachineSeams::redecrypt_cached_events() {
  if (!client_) co_return mx::Result<void>{};
  std::map<std::string, std::set<std::string>> rooms;
  {
    std::lock_guard guard(lock_);
    rooms = std::exchange(keys_arrived_, {});
  }
  mx::Result<void> first = {};
  for (const auto& [room_id, sessions] : rooms) {
    auto task = client_->retry_decryption(room_id, std::vector<std::string>(sessions.begin(), sessions.end()));
    auto retried = co_await task;
    if (retried) continue;
    // A room id the client refuses stays refused; anything else is tried again next time.
    if (retried.error().kind != mx::ErrorKind::invalid) {
      std::lock_guard guard(lock_);
      keys_arrived_[room_id].insert(sessions.begin(), sessions.end());
    }
    if (first) first = std::unexpected(retried.error());
  }
  co_return first;
}

QCoro::Task<mx::Result<void>> MachineSeams::send_waiting() {
  // Answers can make more work (a key query finds devices to claim keys for, a claim lets waiting
  // key requests be answered), so this runs until the machine is quiet.
  // The other requests go even while the machine holds its key upload back; that failure is then
  // the answer, and the next call tries the upload again.
  std::optional<mx::Error> held_back;
  for (int round = 0; round < 8; ++round) {
    std::vector<OutgoingRequest> requests;
    {
      std::lock_guard guard(lock_);
      requests = machine_->outgoing_requests();
      held_back = machine_->key_upload_held_back();
    }
    if (requests.empty()) break;
    auto sent = co_await send_all(std::move(requests));
    if (!sent) co_return sent;
  }
  if (held_back) co_return std::unexpected(held_back->context("the device's new keys were not uploaded"));
  co_return mx::Result<void>{};
}

QCoro::Task<mx::Result<void>> MachineSeams::send(std::vector<OutgoingRequest> requests) {
  auto sent = co_await send_all(std::move(requests));
  auto rest = co_await send_outgoing_requests();
  if (!sent) co_return sent;
  co_return rest;
}

QCoro::Task<mx::Result<void>> MachineSeams::send_alone(std::vector<OutgoingRequest> requests) {
  return send_all(std::move(requests));
}

QCoro::Task<mx::Result<EncryptedContent>> MachineSeams::encrypt_room_event(const std::string& room_id,
                                                                           const std::string& event_type,
                                                                           const json& content) {
  auto listed = co_await members_(room_id);
  if (!listed) co_return std::unexpected(listed.error());
  std::vector<std::string> members = std::move(*listed);
  {
    std::lock_guard guard(lock_);
    machine_->update_tracked_users(members);
  }
  auto queried = co_await send_waiting();
  if (!queried) co_return std::unexpected(queried.error());
  std::optional<OutgoingRequest> claim;
  {
    std::lock_guard guard(lock_);
    claim = machine_->get_missing_sessions(members);
  }
  if (claim) {
    std::vector<OutgoingRequest> claims;
    claims.push_back(*claim);
    auto sent = co_await send_all(std::move(claims));
    if (!sent) co_return std::unexpected(sent.error());
  }
  EncryptionSettings settings = settings_;
  if (client_) {
    auto stored = stored_room_settings(*client_, room_id, settings_);
    if (!stored) co_return std::unexpected(stored.error());
    settings = *stored;
  }
  std::vector<OutgoingRequest> shares;
  {
    std::lock_guard guard(lock_);
    auto r = machine_->share_room_key(room_id, members, settings);
    if (!r) co_return mx::fail(mx::ErrorKind::crypto, r.error().text());
    shares = std::move(*r);
  }
  auto shared = co_await send_all(std::move(shares));
  if (!shared) {
    // Some devices may not have the key the machine counts as shared: the next send starts a new one.
    std::lock_guard guard(lock_);
    machine_->invalidate_group_session(room_id);
    co_return std::unexpected(shared.error());
  }
  Result<json> encrypted;
  {
    std::lock_guard guard(lock_);
    encrypted = machine_->encrypt_room_event(room_id, event_type, content);
  }
  if (!encrypted) co_return mx::fail(mx::ErrorKind::crypto, encrypted.error().text());
  EncryptedContent out;
  out.content = std::move(*encrypted);
  co_return out;
}

}  // namespace mx::crypto
