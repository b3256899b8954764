// Room keys: outbound sessions and their sharing, inbound sessions, room event decryption, key requests.
#include <spdlog/spdlog.h>

#include <limits>

#include "mx/crypto/machine_state.h"

namespace mx::crypto {

using nlohmann::json;

// Both rotation periods start from the struct's defaults and not from `base`, so a caller's own
// periods never survive; from `base` only the choice of devices does. A msgs value of 4294967296
// is one past what 32 bits hold, so the period stays at 100 instead of wrapping to 0. A period of
// 0 passes the check and makes share_room_key start a new session at every call.
EncryptionSettings room_encryption_settings(const json& encryption_content, const std::string& history_visibility,
                                            EncryptionSettings base) {
  const EncryptionSettings defaults;
  base.rotation_period_ms = defaults.rotation_period_ms;
  base.rotation_period_msgs = defaults.rotation_period_msgs;
  if (auto ms = json_int(encryption_content, "rotation_period_ms"); ms && *ms >= 0) base.rotation_period_ms = *ms;
  if (auto msgs = json_int(encryption_content, "rotation_period_msgs");
      msgs && *msgs >= 0 && *msgs <= std::numeric_limits<std::uint32_t>::max())
    base.rotation_period_msgs = static_cast<std::uint32_t>(*msgs);
  base.history_visibility = history_visibility;
  return base;
}

// Makes sure the room has a usable outbound session and that the devices of `members` have its
// key. It first decides whether the running session may go on, creates one if not, then encrypts
// the key to the devices that are not yet in shared_with. Call it before encrypt_room_event:
// rotation is decided only here, so a caller that skips it keeps using the old session past its
// limits.
Result<std::vector<OutgoingRequest>> OlmMachine::share_room_key(const std::string& room_id,
                                                                const std::vector<std::string>& members,
                                                                const EncryptionSettings& settings) {
  auto& s = *s_;
  // Every device the key may go to now, by user.
  std::set<std::pair<std::string, std::string>> current;
  for (const auto& u : members) {
    // A member whose devices are not known adds nothing here and gets no key in this call. Once
    // the device list has arrived, the next call finds those devices missing from shared_with and
    // sends them the key.
    auto it = s.devices.find(u);
    if (it == s.devices.end()) continue;
    for (const auto& [id, d] : it->second) current.insert({u, id});
  }

  auto out_it = s.outbound.find(room_id);
  if (out_it != s.outbound.end()) {
    OutboundRecord& r = out_it->second;
    // The limits come from this call's settings and not from those the session was made with, so a
    // shortened period acts on a running session: with 60 messages sent and the limit lowered to
    // 50, 60 >= 50 replaces it. With the default of 100, the call after the hundredth message
    // starts the new session.
    bool expired = s.now() - r.created_ms >= settings.rotation_period_ms ||
                   r.messages >= settings.rotation_period_msgs;
    // A device that held the key and is gone (left the room, signed out) must not read what follows.
    bool someone_left = std::any_of(r.shared_with.begin(), r.shared_with.end(),
                                    [&](const auto& p) { return !current.count(p); });
    // Rotation periods are left out of this comparison because the expiry test above already
    // applies the new ones.
    bool settings_changed = r.settings.only_verified_devices != settings.only_verified_devices ||
                            r.settings.history_visibility != settings.history_visibility;
    if (expired || someone_left || settings_changed) {
      s.outbound.erase(out_it);
      out_it = s.outbound.end();
    }
  }
  const bool created = out_it == s.outbound.end();
  if (created) {
    OutboundRecord r;
    // The new record stays local until the inbound copy has been made and stored. An error return
    // before the emplace leaves the room without an outbound session, and the next call starts
    // afresh.
    r.session = std::make_unique<OutboundGroupSession>(OutboundGroupSession::create());
    r.created_ms = s.now();
    r.settings = settings;
    // Our own copy, so this device reads its own messages.
    auto inbound = InboundGroupSession::from_session_key(r.session->session_key());
    if (!inbound) return std::unexpected(inbound.error());
    InboundRecord own;
    own.session = std::make_unique<InboundGroupSession>(std::move(*inbound));
    own.room_id = room_id;
    IdentityKeys keys = s.account->identity_keys();
    own.sender_key = keys.curve25519;
    own.claimed_ed25519 = keys.ed25519;
    // The null outcome means that this session is not reported as a received room key and that no
    // waiting events are retried for it.
    if (auto st = s.add_inbound(std::move(own), nullptr); !st) return std::unexpected(st.error());
    out_it = s.outbound.emplace(room_id, std::move(r)).first;
  }
  OutboundRecord& r = out_it->second;
  IdentityKeys own_keys = s.account->identity_keys();
  // shared_with only grows from here on, so comparing its size at the end is enough to tell
  // whether a device was added.
  const std::size_t shared_before = r.shared_with.size();
  const bool was_shared = r.shared;

  // One payload serves all devices; olm_encrypt wraps it separately for each.
  json room_key = {{"algorithm", kMegolmAlgorithm},
                   {"room_id", room_id},
                   {"session_id", r.session->id()},
                   {"session_key", r.session->session_key()}};
  json encrypted_messages = json::object();
  json withheld_messages = json::object();
  std::size_t batch = 0;
  std::vector<OutgoingRequest> requests;
  // Each device ends in one of three ways: it gets the key and enters shared_with, it gets a
  // withheld notice, or it has no Olm session and is passed over. The last two stay out of
  // shared_with, so a device that is verified or gains an Olm session later receives the key at a
  // following call.
  for (const auto& [u, id] : current) {
    if (u == s.user_id && id == s.device_id) continue;
    if (r.shared_with.count({u, id})) continue;
    const Device& d = s.devices[u][id];
    std::string code;
    // An empty code means the device may have the key. A block is tested first and so decides the
    // code even where unverified devices are excluded as well; it also holds when
    // only_verified_devices is off.
    if (d.local_trust == LocalTrust::Blocked)
      code = "m.blacklisted";
    else if (settings.only_verified_devices && !s.device_verified(d))
      code = "m.unverified";
    if (!code.empty()) {
      withheld_messages[u][id] = {{"room_id", room_id},
                                  {"algorithm", kMegolmAlgorithm},
                                  {"session_id", r.session->id()},
                                  {"sender_key", own_keys.curve25519},
                                  {"from_device", s.device_id},
                                  {"code", code},
                                  {"reason", code == "m.blacklisted" ? "You have been blocked by the sender."
                                                                     : "This device is not verified."}};
      continue;
    }
    auto enc = s.olm_encrypt(d, "m.room_key", room_key);
    if (!enc) {
      spdlog::info("crypto: no Olm session with {} {}; its room key waits for a key claim", u, id);
      continue;
    }
    encrypted_messages[u][id] = *enc;
    r.shared_with.insert({u, id});
    // The batch counts devices, not users, so one user's devices can be split over two requests.
    // With 600 devices to serve, the loop emits two requests of 250 and the code after it sends
    // the last 100. Withheld notices are not counted and go out together in one request.
    if (++batch == 250) {
      requests.push_back(s.track(s.to_device_request("m.room.encrypted", encrypted_messages)));
      encrypted_messages = json::object();
      batch = 0;
    }
  }
  if (!encrypted_messages.empty())
    requests.push_back(s.track(s.to_device_request("m.room.encrypted", encrypted_messages)));
  if (!withheld_messages.empty())
    requests.push_back(s.track(s.to_device_request("m.room_key.withheld", withheld_messages)));
  // Set even when no other device received the key, as in a room where this device is alone;
  // otherwise encrypt_room_event would refuse to send there.
  r.shared = true;
  if (created || !was_shared || r.shared_with.size() != shared_before) {
    if (auto st = s.save_outbound(room_id, r); !st) return std::unexpected(st.error());
  }
  // The session (and this device's own copy of it) is on the disk before its key leaves: what the
  // others will read, this device can read too, also after a power cut.
  if (auto durable = s.store->make_durable(); !durable) {
    // The requests were already registered by track, so they are taken out of pending before they
    // are given up. Forgetting the session as well matters because its shared_with names devices
    // that will never see these requests; the next call creates a new session and shares it with
    // everyone.
    for (const auto& request : requests) s.pending.erase(request.request_id);
    s.outbound.erase(room_id);
    return std::unexpected(durable.error());
  }
  return requests;
}

// Encrypts one event with the room's current session and steps its ratchet. On an error after the
// encryption no ciphertext is returned, but the step in memory stands: the next message takes a
// later index, and the gap does no harm to receivers, while a reused index would.
Result<json> OlmMachine::encrypt_room_event(const std::string& room_id, const std::string& event_type,
                                            const json& content) {
  auto it = s_->outbound.find(room_id);
  if (it == s_->outbound.end() || !it->second.shared) return fail("the room key has not been shared yet");
  OutboundRecord& r = it->second;
  json plain = {{"type", event_type}, {"content", content}, {"room_id", room_id}};
  std::string text = plain.dump();
  std::string ciphertext = r.session->encrypt(text);
  wipe(text);
  // This count is what share_room_key compares with rotation_period_msgs.
  ++r.messages;
  if (auto st = s_->save_outbound(room_id, r); !st) return std::unexpected(st.error());
  // The ratchet's step is on the disk before the message leaves: after a power cut no index is
  // used twice (the others would refuse the second message as a replay).
  if (auto durable = s_->store->make_durable(); !durable) return std::unexpected(durable.error());
  json out = {{"algorithm", kMegolmAlgorithm},
              {"sender_key", s_->account->identity_keys().curve25519},
              {"ciphertext", ciphertext},
              {"session_id", r.session->id()},
              {"device_id", s_->device_id}};
  // The relation is also copied outside the ciphertext, where the homeserver can read it to group
  // replies, edits and reactions. The rest of the content stays encrypted.
  if (const json* relation = json_member(content, "m.relates_to")) out["m.relates_to"] = *relation;
  return out;
}

// Forgets the session in memory first, so the next share_room_key creates a new one even if the
// store write fails; that failure is only logged. The write carries no value, which drops the
// stored record. Until the key is shared again, encrypt_room_event returns an error for this room.
void OlmMachine::invalidate_group_session(const std::string& room_id) {
  s_->outbound.erase(room_id);
  if (auto st = s_->store->write({{kinds::outbound_group, room_id, std::nullopt}}); !st)
    spdlog::warn("crypto: could not drop the room's outbound session: {}", st.error().message);
}

std::expected<DecryptedRoomEvent, DecryptionError> OlmMachine::decrypt_room_event(const std::string& room_id,
                                                                                  const json& event) {
  // Starts as an error so that the caller gets a Malformed result if the work inside handle_alone
  // ends before it assigns one.
  std::expected<DecryptedRoomEvent, DecryptionError> out =
      std::unexpected(DecryptionError{DecryptionErrorKind::Malformed, "the event could not be read", {}});
  handle_alone("a room event", json_string(event, "sender"), [&] { out = s_->decrypt_megolm(room_id, event, true); });
  return out;
}

// Finds the inbound session by room and session id, decrypts, claims the message index, then
// checks the payload and the sender before it returns anything. `remember` is true for events from
// the application, which are kept for a retry when their key is missing or starts too late;
// retry_waiting passes false and does its own keeping.
std::expected<DecryptedRoomEvent, DecryptionError> OlmMachine::State::decrypt_megolm(const std::string& room_id,
                                                                                     const json& event, bool remember) {
  auto error = [](DecryptionErrorKind k, std::string text, std::string session = {}) {
    return std::unexpected(DecryptionError{k, std::move(text), std::move(session)});
  };
  const json& content = json_object_or_empty(event, "content");
  auto session_view = json_string_view(content, "session_id");
  auto ciphertext = json_string_view(content, "ciphertext");
  if (json_string(content, "algorithm") != kMegolmAlgorithm || !session_view || !ciphertext)
    return error(DecryptionErrorKind::Malformed, "not a Megolm event");
  const std::string session_id(*session_view);
  const auto event_id = json_optional_string(event, "event_id");
  auto it = inbound.find({room_id, session_id});
  if (it == inbound.end()) {
    // The event is kept before the kind of error is chosen, so one reported as Withheld is also
    // retried if its key arrives after all. An event without an id is not kept. One already
    // waiting is not added again, so decrypting it twice yields a single entry in the later
    // report.
    if (remember && event_id) {
      auto& waiting = waiting_events[session_id];
      bool known = std::any_of(waiting.begin(), waiting.end(),
                               [&](const auto& p) { return json_string(p.second, "event_id") == *event_id; });
      if (!known) waiting.emplace_back(room_id, event);
    }
    // A notice names the reason only for its own sender's events, from the device it names (an
    // event without its device key: a device the sender is known to have).
    auto w = withheld.find({room_id, session_id});
    const std::string sender = json_string(event, "sender");
    const std::string event_key = json_string(content, "sender_key");
    if (w != withheld.end() && w->second.sender == sender &&
        (event_key.empty() ? device_by_curve_key(sender, w->second.sender_key) != nullptr : w->second.sender_key == event_key))
      return error(DecryptionErrorKind::Withheld, "the sender withheld the key: " + w->second.code, session_id);
    return error(DecryptionErrorKind::MissingRoomKey, "the room key is not known", session_id);
  }
  InboundRecord& r = it->second;
  auto plain = r.session->decrypt(std::string(*ciphertext));
  if (!plain) {
    if (remember && event_id) waiting_events[session_id].emplace_back(room_id, event);
    return error(DecryptionErrorKind::UnknownMessageIndex, plain.error().message, session_id);
  }
  // One message index belongs to one event: the same ciphertext under another event id is a replay.
  const std::int64_t ts = json_int_or(event, "origin_server_ts", 0);
  auto claimed = claim_message_index(session_id, plain->message_index, event_id.value_or(""), ts);
  if (!claimed) {
    wipe(plain->text);
    return error(DecryptionErrorKind::Malformed, "could not record the message index: " + claimed.error().message, session_id);
  }
  if (!*claimed) {
    wipe(plain->text);
    return error(DecryptionErrorKind::Replayed, "message index reused by another event", session_id);
  }

  // Parsing without exceptions gives a discarded value for bad JSON, which then fails the check
  // for a type and content below.
  auto payload = json::parse(plain->text, nullptr, false);
  wipe(plain->text);
  const json* payload_content = json_member(payload, "content");
  if (!json_string_view(payload, "type") || !payload_content)
    return error(DecryptionErrorKind::Malformed, "decrypted payload is not an event", session_id);
  // The room id inside the ciphertext was written by the holder of the session. Comparing it with
  // the room the event was found in stops a ciphertext from being moved to another room.
  if (json_string(payload, "room_id") != room_id)
    return error(DecryptionErrorKind::ForgedSender, "the event was encrypted for another room", session_id);

  DecryptedRoomEvent out;
  out.event = event;
  out.event["type"] = json_string(payload, "type");
  out.event["content"] = *payload_content;
  // The relation travels in the clear, beside the ciphertext.
  json& decrypted_content = out.event["content"];
  // A relation inside the ciphertext wins; the clear one is used only where the decrypted content
  // has none.
  if (const json* relation = json_member(content, "m.relates_to");
      relation && decrypted_content.is_object() && !decrypted_content.contains("m.relates_to"))
    decrypted_content["m.relates_to"] = *relation;
  out.sender_curve25519 = r.sender_key;
  out.sender_claimed_ed25519 = r.claimed_ed25519;
  out.forwarded = r.forwarded;
  const std::string sender = json_string(event, "sender");
  if (const Device* d = device_by_curve_key(sender, r.sender_key)) {
    if (d->ed25519 != r.claimed_ed25519)
      return error(DecryptionErrorKind::ForgedSender, "the room key's claimed signing key is not the device's",
                   session_id);
    out.sender_device = d->device_id;
    // A forwarded key never gives Verified, even when the device it names is verified, because the
    // link between key and device then rests on the word of whoever passed the key on.
    out.trust = device_verified(*d) && !r.forwarded ? SenderTrust::Verified : SenderTrust::Unverified;
  } else {
    // The key's sender belongs to another user: the event claims a sender it did not come from.
    for (const auto& [u, ds] : devices)
      for (const auto& [id, other] : ds)
        if (u != sender && other.curve25519 == r.sender_key)
          return error(DecryptionErrorKind::ForgedSender, "the room key belongs to another user's device",
                       session_id);
    // No known device of any user has this key. The event is still returned, marked UnknownDevice,
    // since the sender's device list may lack the device.
    out.trust = SenderTrust::UnknownDevice;
  }
  return out;
}

// Ties a message index of a session to the first event that used it, and returns whether the given
// event is that one. If event A with timestamp 1000 took index 7, decrypting A again gives true,
// while event B at index 7, or A with another timestamp, gives false. Memory is asked first, then
// the store, so the claim also holds after a restart.
Result<bool> OlmMachine::State::claim_message_index(const std::string& session_id, std::uint32_t index,
                                                   const std::string& event_id, std::int64_t ts) {
  auto key = std::pair{session_id, index};
  auto seen = seen_indices.find(key);
  if (seen == seen_indices.end()) {
    const std::string name = pair_key(session_id, std::to_string(index));
    auto stored = store->get(kinds::megolm_index, name);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) {
      auto j = json::parse(**stored, nullptr, false);
      std::pair<std::string, std::int64_t> first{json_string(j, "event_id"), json_int_or(j, "origin_server_ts", 0)};
      seen = seen_indices.emplace(key, first).first;
    } else {
      json record = {{"event_id", event_id}, {"origin_server_ts", ts}, {"taken", now()}};
      index_taken[session_id][index] = now();
      std::vector<StoreWrite> writes{{kinds::megolm_index, name, record.dump()}};
      auto pruned = prune_megolm_indices(now() - indices_pruned_at > kMegolmIndexPruneIntervalMs, session_id);
      writes.insert(writes.end(), pruned.begin(), pruned.end());
      // The index enters seen_indices only after the write succeeded; otherwise a claim could
      // exist in memory that a restart would forget.
      if (auto st = store->write(writes); !st) return std::unexpected(st.error());
      seen_indices.emplace(key, std::pair{event_id, ts});
      return true;
    }
  }
  return seen->second.first == event_id && seen->second.second == ts;
}

// Stores an inbound session unless the copy already held is at least as good, which counts as
// success but reports nothing. A held copy starting at index 5 gives way to one starting at 0,
// since 5 < 0 is false and the indices differ; the reverse is dropped. With `out` given, the
// accepted key is reported and the events waiting for it are retried.
Status OlmMachine::State::add_inbound(InboundRecord r, SyncOutcome* out) {
  const std::string session_id = r.session->id();
  auto existing = inbound.find({r.room_id, session_id});
  if (existing != inbound.end()) {
    // Keep the copy that reaches further back; an unforwarded key beats a forwarded one of equal reach.
    auto old_index = existing->second.session->first_known_index();
    auto new_index = r.session->first_known_index();
    if (old_index < new_index || (old_index == new_index && (!existing->second.forwarded || r.forwarded))) return {};
  }
  // Saved before the map changes, so a failed write leaves the old copy in use.
  if (auto s = save_inbound(r); !s) return s;
  RoomKeyInfo info{r.room_id, session_id, r.sender_key};
  inbound[{r.room_id, session_id}] = std::move(r);
  if (out) {
    out->room_keys.push_back(info);
    retry_waiting(session_id, *out);
  }
  return {};
}

void OlmMachine::State::retry_waiting(const std::string& session_id, SyncOutcome& out) {
  auto it = waiting_events.find(session_id);
  if (it == waiting_events.end()) return;
  // The list is taken out of the map first because the loop may put events back under the same
  // session id.
  auto events = std::move(it->second);
  waiting_events.erase(it);
  std::map<std::string, DecryptionReport> reports;
  for (auto& [room, ev] : events) {
    auto d = decrypt_megolm(room, ev, false);
    if (!d) {
      // Only this error can be cured by a later copy of the key that reaches further back, so
      // these events wait on. Events that fail in another way are dropped from the list.
      if (d.error().kind == DecryptionErrorKind::UnknownMessageIndex) waiting_events[session_id].emplace_back(room, ev);
      continue;
    }
    auto& rep = reports[room];
    rep.room_id = room;
    rep.event_ids.push_back(json_string(ev, "event_id"));
    rep.events.push_back(std::move(*d));
  }
  for (auto& [room, rep] : reports) {
    std::sort(rep.event_ids.begin(), rep.event_ids.end());
    out.redecrypted.push_back(std::move(rep));
  }
}

void OlmMachine::State::handle_room_key(const ToDeviceEvent& e, SyncOutcome& out) {
  const json& c = json_object_or_empty(e.event, "content");
  auto refuse = [&](const std::string& why) {
    spdlog::warn("crypto: refused room key from {}: {}", e.sender, why);
    out.refused.push_back(why);
  };
  auto room_id = json_string_view(c, "room_id");
  auto session_id = json_string_view(c, "session_id");
  auto session_key = json_string_view(c, "session_key");
  if (json_string(c, "algorithm") != kMegolmAlgorithm || !room_id || !session_id || !session_key)
    return refuse("malformed room key");
  auto session = InboundGroupSession::from_session_key(std::string(*session_key));
  if (!session) return refuse(session.error().message);
  // The id in the content is only a claim; the one computed from the key decides under which name
  // the session is stored, so the two must agree.
  if (session->id() != *session_id) return refuse("room key session id does not match its key");
  const json& keys = json_object_or_empty(e.event, "keys");
  InboundRecord r;
  r.session = std::make_unique<InboundGroupSession>(std::move(*session));
  r.room_id = std::string(*room_id);
  r.sender_key = json_string(keys, "curve25519");
  r.claimed_ed25519 = json_string(keys, "ed25519");
  if (auto s = add_inbound(std::move(r), &out); !s) refuse(s.error().message);
}

void OlmMachine::State::handle_forwarded_room_key(const ToDeviceEvent& e, SyncOutcome& out) {
  const json& c = json_object_or_empty(e.event, "content");
  auto refuse = [&](const std::string& why) {
    spdlog::warn("crypto: refused forwarded room key from {}: {}", e.sender, why);
    out.refused.push_back(why);
  };
  // Keys are taken only from our own verified devices, and only keys we asked for.
  if (e.sender != user_id || !e.sender_device || !e.sender_verified)
    return refuse("forwarded keys are accepted only from this user's verified devices");
  auto room_id = json_string_view(c, "room_id");
  auto session_id = json_string_view(c, "session_id");
  auto session_key = json_string_view(c, "session_key");
  auto sender_key = json_string_view(c, "sender_key");
  if (json_string(c, "algorithm") != kMegolmAlgorithm || !room_id || !session_id || !session_key || !sender_key)
    return refuse("malformed forwarded room key");
  // The answer is matched by room and session, as its content is not asked for a request id.
  auto req = std::find_if(key_requests.begin(), key_requests.end(), [&](const auto& p) {
    return p.second.first == *room_id && p.second.second == *session_id;
  });
  if (req == key_requests.end()) return refuse("no request for this room key");
  // The export format carries no signature by the session's creator, unlike the key in a room key
  // event. The sender keys below are therefore the forwarding device's statement, and the record
  // is marked forwarded.
  auto session = InboundGroupSession::import(std::string(*session_key));
  if (!session) return refuse(session.error().message);
  if (session->id() != *session_id) return refuse("forwarded key session id does not match its key");
  InboundRecord r;
  r.session = std::make_unique<InboundGroupSession>(std::move(*session));
  r.room_id = std::string(*room_id);
  r.sender_key = std::string(*sender_key);
  r.claimed_ed25519 = json_string(c, "sender_claimed_ed25519_key");
  r.forwarded = true;
  // One request admits one answer: when two devices reply to the same request, the second finds no
  // entry and is refused.
  key_requests.erase(req);
  if (auto s = add_inbound(std::move(r), &out); !s) refuse(s.error().message);
}

Result<OutgoingRequest> OlmMachine::request_room_key(const std::string& room_id, const json& event) {
  const json& c = json_object_or_empty(event, "content");
  auto session_id = json_optional_string(c, "session_id");
  if (!session_id) return fail("not a Megolm event");
  std::string request_id = s_->new_request_id();
  // This entry is what lets handle_forwarded_room_key accept the answer; without it the key would
  // be refused as not asked for.
  s_->key_requests[request_id] = {room_id, *session_id};
  json content = {{"action", "request"},
                  {"body",
                   {{"algorithm", kMegolmAlgorithm},
                    {"room_id", room_id},
                    {"sender_key", json_string(c, "sender_key")},
                    {"session_id", *session_id}}},
                  {"request_id", request_id},
                  {"requesting_device_id", s_->device_id}};
  // The star addresses all devices of this user, so the request can come back to this one;
  // handle_key_request drops it by its device id.
  return s_->track(s_->to_device_request("m.room_key_request", {{s_->user_id, {{"*", content}}}}));
}

void OlmMachine::State::handle_key_request(const json& event) {
  const json& c = json_object_or_empty(event, "content");
  if (json_string(event, "sender") != user_id) return;
  auto action = json_string_view(c, "action");
  auto requesting = json_string_view(c, "requesting_device_id");
  if (!action || !requesting) {
    spdlog::debug("crypto: ignored a room key request without an action or requesting device");
    return;
  }
  if (*action != "request" || *requesting == device_id) return;
  // A request that could not be answered for want of an Olm session is kept for a later attempt.
  if (!answer_key_request(event)) unanswered_key_requests.push_back(event);
}

// Answers a request of our own verified device with the key, over Olm. False while there is no session.
bool OlmMachine::State::answer_key_request(const json& event) {
  // True means the request is finished, not that a key was sent: an unverified device, a session
  // not held here and a failed export all end it silently. Only a missing Olm session or a failed
  // encryption returns false and keeps the request alive.
  const json& c = json_object_or_empty(event, "content");
  const Device* d = find_device(user_id, json_string(c, "requesting_device_id"));
  if (!d || !device_verified(*d)) {
    spdlog::info("crypto: ignored a room key request from an unverified or unknown device");
    return true;
  }
  const json& body = json_object_or_empty(c, "body");
  auto it = inbound.find({json_string(body, "room_id"), json_string(body, "session_id")});
  if (it == inbound.end()) return true;
  // Without a session the key cannot be encrypted, so a one-time key of the device is claimed
  // first.
  if (!has_olm_session(*d)) {
    enqueue(make_request(RequestKind::KeysClaim, "POST", "/_matrix/client/v3/keys/claim",
                         {{"one_time_keys", {{user_id, {{d->device_id, "signed_curve25519"}}}}}}));
    return false;
  }
  // Exporting at the first known index hands over all that this device can read itself. If its
  // copy starts at index 5, the other device can read from message 5 on and nothing earlier.
  auto exported = it->second.session->export_at(it->second.session->first_known_index());
  if (!exported) return true;
  json forwarded = {{"algorithm", kMegolmAlgorithm},
                    {"room_id", it->second.room_id},
                    {"sender_key", it->second.sender_key},
                    {"session_id", it->first.second},
                    {"session_key", *exported},
                    {"sender_claimed_ed25519_key", it->second.claimed_ed25519},
                    {"forwarding_curve25519_key_chain", json::array()}};
  auto enc = olm_encrypt(*d, "m.forwarded_room_key", forwarded);
  wipe(*exported);
  if (!enc) return false;
  enqueue(to_device_request("m.room.encrypted", {{user_id, {{d->device_id, *enc}}}}));
  return true;
}

}  // namespace mx::crypto
