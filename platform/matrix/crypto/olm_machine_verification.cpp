// SAS verification between two devices, over to-device messages or in a room.
#include <spdlog/spdlog.h>

#include "mx/crypto/machine_state.h"
#include "mx/base/ids.h"
#include "mx/crypto/signing.h"

namespace mx::crypto {

using nlohmann::json;

namespace {

// The order is a preference: the start handler takes the first entry that the other side also
// offers, so a start listing both gets "hkdf-hmac-sha256.v2". start_sas offers this same list, and
// an accept that names a method outside it is cancelled.
const std::vector<std::string> kMacMethods = {"hkdf-hmac-sha256.v2", "hkdf-hmac-sha256"};
// Of these two, "decimal" must be in common or an incoming start is cancelled; "emoji" is
// optional. Names outside this list are dropped from an accept.
const std::vector<std::string> kSasMethods = {"decimal", "emoji"};

// Whether the member `key` is a list that holds the string `v`.
bool lists(const json& content, std::string_view key, const std::string& v) {
  // A null list counts as not holding the value, so callers treat an absent member as an
  // unsupported method and cancel.
  const json* list = json_array(content, key);
  return list && std::find(list->begin(), list->end(), v) != list->end();
}

// The strings of the list member `key`; other entries are skipped.
std::vector<std::string> strings_of(const json& content, std::string_view key) {
  std::vector<std::string> out;
  if (const json* list = json_array(content, key))
    for (const auto& m : *list)
      if (auto text = json_as_string(m)) out.emplace_back(*text);
  return out;
}

// Builds the info string that feeds generate_bytes, so both devices must arrive at the same text
// or their emoji and numbers differ. If @a on A1 starts towards @b on B1, both sides get
// "...|@a|A1|keyA|@b|B1|keyB|flow"; ordering by "ours" and "theirs" would give two different
// strings. f.other_device must be set here.
std::string sas_info(const Flow& f, const std::string& our_user, const std::string& our_device,
                     const std::string& our_key) {
  // The starter's identity comes first.
  bool we_start = f.we_started_sas;
  const std::string& su = we_start ? our_user : f.other_user;
  const std::string& sd = we_start ? our_device : *f.other_device;
  const std::string& sk = we_start ? our_key : f.their_key;
  const std::string& au = we_start ? f.other_user : our_user;
  const std::string& ad = we_start ? *f.other_device : our_device;
  const std::string& ak = we_start ? f.their_key : our_key;
  return "MATRIX_KEY_VERIFICATION_SAS|" + su + "|" + sd + "|" + sk + "|" + au + "|" + ad + "|" + ak + "|" + f.flow_id;
}

// The flow of another person that a room holds under `flow_id`: this user's own events in it come
// from one of this user's devices, which all see the room.
Flow* person_flow_in_room(std::map<std::pair<std::string, std::string>, Flow>& flows, const std::string& own_user,
                          const std::string& room_id, const std::string& flow_id) {
  // The map is keyed by the other person, whom an event from this user's own account does not
  // name, so the entries are scanned for room and flow id instead.
  for (auto& [key, f] : flows)
    if (key.second == flow_id && f.room_id == room_id && f.other_user != own_user) return &f;
  return nullptr;
}

// The other side's reason for a cancellation, cut to a length a dialog line can hold.
std::string cancel_reason_of(const json& content) {
  // The limit counts bytes, not characters; the ellipsis is added on top of it.
  constexpr std::size_t limit = 200;
  std::string reason = json_string(content, "reason");
  if (reason.size() <= limit) return reason;
  // Steps back from byte 200 while that byte is a UTF-8 continuation byte (10xxxxxx). With a
  // three-byte character in bytes 199 to 201, end moves from 200 to 199, where its lead byte sits,
  // and the whole character is dropped instead of being split.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(reason[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return reason.substr(0, end) + "…";
}

// This device leaves a request it never answered: another of the user's devices took it, or the
// flow went on or ended without this one. Nothing is sent.
void step_out(Flow& f, const char* why) {
  // Setting cancelled makes check_timeouts and later events pass the flow by, while
  // answered_elsewhere lets verification() report it apart from a real cancellation. The code is
  // the one a requester sends in the same situation.
  f.cancelled = true;
  f.answered_elsewhere = true;
  f.cancel_code = "m.accepted";
  spdlog::info("crypto: verification {} left to another device: {}", f.flow_id, why);
}

}  // namespace

// Flows are keyed by the pair of other user and flow id, so the same id chosen by two users names
// two separate flows. The pointer goes into a std::map node and stays valid while other flows are
// inserted, until this entry is erased.
Flow* OlmMachine::State::find_flow(const std::string& user, const std::string& flow_id) {
  auto it = flows.find({user, flow_id});
  return it == flows.end() ? nullptr : &it->second;
}

// Wraps the content for the transport the flow uses: an event that references the request in the
// room, or a to-device message carrying the transaction id. The caller still has to hand the
// result on, through enqueue in the event handler or track in the public methods.
OutgoingRequest OlmMachine::State::verification_message(Flow& f, const std::string& type, json content) {
  // Building a message counts as activity, so each step this device takes restarts the timeout
  // measured by check_timeouts.
  f.last_activity_ms = now();
  if (f.room_id) {
    content["m.relates_to"] = {{"rel_type", "m.reference"}, {"event_id", f.flow_id}};
    OutgoingRequest r = make_request(RequestKind::RoomMessage, "PUT", "", content);
    r.room_id = *f.room_id;
    r.event_type = type;
    // The path ends in the request id, which serves as the transaction id of the send, so it can
    // be built only after make_request has assigned one.
    r.path = url::path({"_matrix", "client", "v3", "rooms", *f.room_id, "send", type, r.request_id});
    return r;
  }
  // Both transports add their flow reference to the content here, which is why start_sas reads the
  // start content back from the finished request before it is hashed.
  content["transaction_id"] = f.flow_id;
  // Without a known device the message is addressed to "*", which in Matrix means all devices of
  // that user.
  return to_device_request(type, {{f.other_user, {{f.other_device.value_or("*"), content}}}});
}

// Ends the flow locally and builds the message that tells the other side. The flow stays in the
// map, so verification() can still report the code, and cancelled_here marks that this device
// ended it rather than the other one.
OutgoingRequest OlmMachine::State::cancel_flow(Flow& f, const std::string& code, const std::string& reason) {
  f.cancelled = true;
  f.cancelled_here = true;
  f.cancel_code = code;
  spdlog::info("crypto: verification {} cancelled: {}", f.flow_id, code);
  return verification_message(f, "m.key.verification.cancel", {{"code", code}, {"reason", reason}});
}

// Ends flows that have been idle too long and returns the cancellations to send. Entries are
// marked, not erased, so the iteration stays valid and the outcome can still be read.
std::vector<OutgoingRequest> OlmMachine::State::check_timeouts() {
  std::vector<OutgoingRequest> out;
  for (auto& [key, f] : flows) {
    // Sending our own done is not enough: a flow whose other side has not yet sent its done can
    // still time out.
    bool finished = f.cancelled || (f.done_sent && f.done_received);
    // The comparison lets a flow live through the exact limit; it expires one millisecond later.
    if (finished || now() - f.last_activity_ms <= kVerificationTimeoutMs) continue;
    if (!f.we_started && !f.ready) {
      // A request this device never answered ends here alone: its requester times out on its own.
      f.cancelled = true;
      f.cancelled_here = true;
      f.cancel_code = "m.timeout";
      continue;
    }
    out.push_back(cancel_flow(f, "m.timeout", "The verification timed out."));
  }
  return out;
}

// Yields the key message at most once per flow, since key_sent is set before the message is built.
// Both the accept and the key handlers call this: the starter sends on the accept, the other side
// on receiving the starter's key, and the starter's second call gives nothing.
std::optional<OutgoingRequest> OlmMachine::State::send_sas_key(Flow& f) {
  if (f.key_sent || !f.sas) return std::nullopt;
  f.key_sent = true;
  return verification_message(f, "m.key.verification.key", {{"key", f.sas->public_key()}});
}

// Checks the other side's MACs and, if they hold, records the trust and builds the done message.
// It is called both when their MAC arrives and when the user confirms, so whichever comes second
// does the work. Failed checks cancel the flow and return that cancellation as a normal result;
// the error result is for failed saves.
Result<std::vector<OutgoingRequest>> OlmMachine::State::finish_if_possible(Flow& f) {
  std::vector<OutgoingRequest> out;
  // Before both the user's confirmation and the other MAC are there, this returns an empty list
  // without touching the flow. mac_verified stops a later call from signing and sending done
  // again.
  if (!f.confirmed || !f.their_mac || f.mac_verified || f.cancelled) return out;
  const json& mac = *f.their_mac;
  // The sender of the MAC comes first, so their user and device precede ours. confirm_sas builds
  // the mirrored string for the MACs it sends; swapping the order on one side would make every MAC
  // fail.
  const std::string base = "MATRIX_KEY_VERIFICATION_MAC" + f.other_user + *f.other_device + user_id + device_id + f.flow_id;
  const json& macs = json_object_or_empty(mac, "mac");
  std::vector<std::string> ids;
  for (auto it = macs.begin(); it != macs.end(); ++it) ids.push_back(it.key());
  // The list MAC covers the ids in sorted order, joined by commas, for example
  // "ed25519:ABC,ed25519:XYZ". confirm_sas gets the same order from its std::map.
  std::sort(ids.begin(), ids.end());
  std::string joined;
  for (const auto& id : ids) joined += (joined.empty() ? "" : ",") + id;
  // The id list is checked before the single keys, so an id added or removed on the way ends the
  // flow even if the remaining key MACs are right.
  auto keys_mac = f.sas->mac(f.mac_method, joined, base + "KEY_IDS");
  if (!keys_mac || json_string(mac, "keys") != *keys_mac) {
    out.push_back(cancel_flow(f, "m.key_mismatch", "The key list MAC does not match."));
    return out;
  }
  // The MACs are computed over the keys this device already holds, not over keys taken from the
  // message, so the device must be known by now. The request handler starts tracking an unknown
  // sender for this reason.
  const Device* dev = find_device(f.other_user, *f.other_device);
  if (!dev) {
    out.push_back(cancel_flow(f, "m.key_mismatch", "The other device is not known."));
    return out;
  }
  // The identity may be absent; then the loop below can match just the device key.
  auto ident = identities.find(f.other_user);
  bool device_ok = false;
  bool master_ok = false;
  for (const auto& id : ids) {
    std::string key;
    if (id == "ed25519:" + dev->device_id)
      key = dev->ed25519;
    else if (ident != identities.end() && id == "ed25519:" + ident->second.identity.master.public_key)
      key = ident->second.identity.master.public_key;
    else
      continue;  // keys we do not know are skipped
    // The id is part of the info string, so a MAC made for one key id does not pass for another.
    auto m = f.sas->mac(f.mac_method, key, base + id);
    if (!m || json_string(macs, id) != *m) {
      out.push_back(cancel_flow(f, "m.key_mismatch", "A key MAC does not match."));
      return out;
    }
    (key == dev->ed25519 ? device_ok : master_ok) = true;
  }
  // One matching key is enough, but a message whose ids were all skipped proves nothing and must
  // not lead to trust.
  if (!device_ok && !master_ok) {
    out.push_back(cancel_flow(f, "m.key_mismatch", "No known key was verified."));
    return out;
  }
  f.mac_verified = true;
  if (device_ok) {
    // find_device returned a const pointer, so the entry is looked up again to change it.
    Device& verified = devices[dev->user_id][dev->device_id];
    verified.local_trust = LocalTrust::Verified;
    // Our own device is cross-signed too, so our other devices and other users trust it.
    auto ssk = cross_signing_private.find("self_signing");
    if (verified.user_id == user_id && ssk != cross_signing_private.end()) {
      // Matrix signatures are made over the object without "signatures" and "unsigned", so both
      // are taken out of a copy. The upload then carries the freshly made signature, while the
      // stored keys keep their older ones.
      json keys = verified.keys;
      keys.erase("signatures");
      keys.erase("unsigned");
      if (auto signed_keys = sign_json_with_seed(keys, user_id, ssk->second); !signed_keys) {
        // The device stays verified here; only its cross-signature is not published.
        spdlog::warn("crypto: could not cross-sign device {}: {}", verified.device_id, signed_keys.error().text());
      } else {
        // The new signature is merged in entry by entry; assigning the whole object would lose
        // signatures already stored for the device.
        for (auto& [kid, sig] : keys["signatures"][user_id].items()) verified.keys["signatures"][user_id][kid] = sig;
        out.push_back(make_request(RequestKind::SignatureUpload, "POST", "/_matrix/client/v3/keys/signatures/upload",
                                   {{user_id, {{verified.device_id, keys}}}}));
      }
    }
    if (auto s = save_device(verified); !s) return std::unexpected(s.error());
  }
  if (master_ok) {
    // Another person's identity is vouched for with the user-signing key, so this account's other
    // devices trust it too; without that key it is trusted here alone.
    std::optional<Result<OutgoingRequest>> signature;
    // Stays empty when the other user is this account or no user-signing key is held, and holds an
    // error when signing was tried and failed. Both cases fall through to trusting the master key
    // locally.
    if (f.other_user != user_id && cross_signing_private.count("user_signing"))
      signature = sign_user_master_key(ident->second);
    if (signature && *signature) {
      out.push_back(std::move(**signature));
    } else {
      if (signature) spdlog::warn("crypto: could not cross-sign {}: {}", f.other_user, signature->error().text());
      // The key's value is recorded rather than a plain flag, so the trust is tied to this
      // particular master key.
      ident->second.verified_master = ident->second.identity.master.public_key;
      if (auto s = save_identity(ident->second); !s) return std::unexpected(s.error());
    }
  }
  // Reached after the trust changes have been saved, so done goes last in the list, behind any
  // signature upload. The phase becomes Done once the other side's done is in as well.
  f.done_sent = true;
  out.push_back(verification_message(f, "m.key.verification.done", json::object()));
  return out;
}

// Moves a flow forward on one incoming event. A request creates the flow; other types are first
// matched to a known flow, then filtered by who sent them and whether this device takes part, and
// then handled by type. An event that breaks the order of steps cancels the flow, while one from
// an uninvolved device is ignored. Replies go out through enqueue, and new request ids are
// reported through out, which may be null.
void OlmMachine::State::handle_verification_event(const std::string& type, const std::string& sender,
                                                  const json& content, const std::optional<std::string>& room_id,
                                                  SyncOutcome* out) {
  if (!content.is_object()) return;
  // In a room the flow is named by the event id of the request, in to-device messages by the
  // transaction id.
  const std::string flow_id = room_id ? json_string(json_object_or_empty(content, "m.relates_to"), "event_id")
                                      : json_string(content, "transaction_id");
  const std::optional<std::string> from_device = json_optional_string(content, "from_device");
  if (type == "m.key.verification.request") {
    // Requests older than ten minutes or more than five minutes ahead are stale or forged.
    auto ts = json_int(content, "timestamp");
    // Room requests skip this test because receive_room_verification_event has already checked
    // their origin_server_ts.
    if (!room_id && (!ts || *ts < now() - kVerificationTimeoutMs || *ts > now() + kRequestFutureToleranceMs)) {
      spdlog::info("crypto: ignored a verification request from {} with a stale or missing timestamp", sender);
      return;
    }
    if (flow_id.empty() || !from_device) {
      spdlog::info("crypto: ignored a verification request from {} that names no flow or device", sender);
      return;
    }
    // A repeated request with the same sender and id is dropped, so it cannot reset a flow that is
    // already under way.
    if (flows.count({sender, flow_id})) return;
    // The requesting device's keys are read now, so they are known when its MAC arrives.
    if (!find_device(sender, *from_device)) {
      tracked[sender] = true;
      keep_tracked(sender, true);
    }
    // Only recorded: nothing is sent until the user accepts it.
    Flow f;
    f.flow_id = flow_id;
    f.other_user = sender;
    f.other_device = *from_device;
    f.room_id = room_id;
    f.last_activity_ms = now();
    f.their_methods = strings_of(content, "methods");
    flows[{sender, flow_id}] = std::move(f);
    if (out) out->verification_requests.push_back(flow_id);
    return;
  }
  // The first lookup treats the sender as the other party. An event from this user's own account
  // finds nothing that way in a flow with another person, so the room is searched for that flow
  // next.
  Flow* f = find_flow(sender, flow_id);
  const bool own_event_in_persons_flow = !f && room_id && sender == user_id && !flow_id.empty() &&
                                         (f = person_flow_in_room(flows, user_id, *room_id, flow_id)) != nullptr;
  if (!f) {
    // An unknown flow is answered with a cancellation so the sender does not wait. A cancel itself
    // gets no answer, or two devices could go on cancelling at each other, and room events get
    // none either. The stub just carries the address and is not stored in flows.
    if (type != "m.key.verification.cancel" && !room_id && !flow_id.empty()) {
      Flow stub;
      stub.flow_id = flow_id;
      stub.other_user = sender;
      stub.other_device = from_device.value_or("*");
      enqueue(verification_message(stub, "m.key.verification.cancel",
                                   {{"code", "m.unknown_transaction"}, {"reason", "Unknown verification."}}));
    }
    return;
  }
  // Cancellation is final: late events for such a flow neither revive it nor draw a reply.
  if (f->cancelled) return;
  // Taken before the branches below change ready, because the cancel branch still needs to know
  // how things stood when the event came in.
  const bool answered_here = f->we_started || f->ready;
  if (own_event_in_persons_flow) {
    // Another device of this user answered the request (or did more): this one steps out. In a flow
    // this device runs, only a cancellation by the user's other device matters: it ends the flow for
    // the other person too. (This device's own echoes land here as well; they change nothing.)
    if (!answered_here) {
      step_out(*f, type.c_str());
    } else if (type == "m.key.verification.cancel") {
      f->cancelled = true;
      f->cancel_code = json_string(content, "code", "m.user");
      f->cancel_reason = cancel_reason_of(content);
    }
    return;
  }
  if (!answered_here && type != "m.key.verification.cancel") {
    // The requester finished with a device that is not this one: nothing here answers it. Any other
    // step before this device answered is not taken as an answer: the request stays where it was
    // (a step another device of this user sent shows as this user's own event, above).
    if (type == "m.key.verification.done") {
      step_out(*f, type.c_str());
    } else {
      spdlog::info("crypto: ignored {} from {} before the request was accepted", type, sender);
    }
    return;
  }
  // Once a device answered, only that device may continue the flow: another device of the same user
  // neither takes it over nor disturbs it.
  if (from_device && f->other_device && *f->other_device != "*" && *from_device != *f->other_device &&
      type != "m.key.verification.cancel") {
    spdlog::info("crypto: ignored {} from {} {}: the flow goes on with device {}", type, sender, *from_device, *f->other_device);
    return;
  }
  // Placed after the filters, so ignored events do not keep a stalled flow from timing out.
  f->last_activity_ms = now();
  if (type == "m.key.verification.cancel") {
    f->cancelled = true;
    f->cancel_code = json_string(content, "code", "m.user");
    f->cancel_reason = cancel_reason_of(content);
    // The requester tells the devices it did not go on with that another one answered.
    if (!answered_here && f->cancel_code == "m.accepted") f->answered_elsewhere = true;
  } else if (type == "m.key.verification.ready") {
    // A ready answers a request made here, and once; in the other direction this device is the one
    // that sends it.
    if (!f->we_started || f->ready) {
      enqueue(cancel_flow(*f, "m.unexpected_message", "Unexpected ready."));
      return;
    }
    if (!from_device) {
      spdlog::info("crypto: ignored a verification ready from {} that names no device", sender);
      return;
    }
    f->ready = true;
    // From here on the flow is bound to the device that answered, and the device check above holds
    // back the others.
    f->other_device = *from_device;
    for (auto& m : strings_of(content, "methods")) f->their_methods.push_back(std::move(m));
  } else if (type == "m.key.verification.start") {
    if (json_string(content, "method") != "m.sas.v1") {
      enqueue(cancel_flow(*f, "m.unknown_method", "Only SAS is supported."));
      return;
    }
    // Example: "@a:x|D1" and "@b:x|D2" both start. @a sees its own string as smaller and returns,
    // keeping its start; @b sees the opposite, drops its keys and goes on below with the start
    // from @a. Both apply the same comparison, so exactly one start survives.
    if (f->sas) {
      // Both sides started: the start of the lexicographically smaller user/device wins.
      std::string ours = user_id + "|" + device_id;
      std::string theirs = f->other_user + "|" + from_device.value_or("");
      if (ours < theirs) return;
      // The keys made for our own start are discarded; a new pair is created below for the role of
      // the accepting side.
      f->sas.reset();
      f->we_started_sas = false;
    }
    if (!lists(content, "key_agreement_protocols", "curve25519-hkdf-sha256") || !lists(content, "hashes", "sha256")) {
      enqueue(cancel_flow(*f, "m.unknown_method", "No common key agreement or hash."));
      return;
    }
    std::string mac;
    for (const auto& m : kMacMethods)
      if (lists(content, "message_authentication_codes", m)) {
        mac = m;
        break;
      }
    // Collected in the order of kSasMethods. accept_sas sends this list back, and verification()
    // shows emoji only if it is in there.
    std::vector<std::string> sas_methods;
    for (const auto& m : kSasMethods)
      if (lists(content, "short_authentication_string", m)) sas_methods.push_back(m);
    if (mac.empty() || std::find(sas_methods.begin(), sas_methods.end(), "decimal") == sas_methods.end()) {
      enqueue(cancel_flow(*f, "m.unknown_method", "No common MAC or short authentication string method."));
      return;
    }
    f->other_device = from_device ? *from_device : f->other_device.value_or("");
    f->sas = std::make_unique<SasKeys>();
    f->we_started_sas = false;
    // Kept as received, because accept_sas hashes it into the commitment and the starter hashes
    // its own copy for comparison.
    f->start_content = content;
    f->mac_method = mac;
    f->sas_methods = sas_methods;
    // A start can reach the requester without a ready before it, so it also counts as readiness.
    f->ready = true;
  } else if (type == "m.key.verification.accept") {
    // An accept is valid once, and only for a start that was made here.
    if (!f->sas || !f->we_started_sas || f->accepted) {
      enqueue(cancel_flow(*f, "m.unexpected_message", "Unexpected accept."));
      return;
    }
    std::string mac = json_string(content, "message_authentication_code");
    // The choice must be among what start_sas offered: one key agreement, one hash and the listed
    // MAC methods.
    if (json_string(content, "key_agreement_protocol") != "curve25519-hkdf-sha256" ||
        json_string(content, "hash") != "sha256" ||
        std::find(kMacMethods.begin(), kMacMethods.end(), mac) == kMacMethods.end()) {
      enqueue(cancel_flow(*f, "m.unknown_method", "Unsupported accept."));
      return;
    }
    f->accepted = true;
    // Stored before our key goes out. The other side is then bound to its key without having seen
    // ours, so it cannot pick a key to steer the short string.
    f->commitment = json_string(content, "commitment");
    f->mac_method = mac;
    for (auto& m : strings_of(content, "short_authentication_string"))
      if (std::find(kSasMethods.begin(), kSasMethods.end(), m) != kSasMethods.end()) f->sas_methods.push_back(std::move(m));
    if (auto k = send_sas_key(*f)) enqueue(std::move(*k));
  } else if (type == "m.key.verification.key") {
    // A second key is refused, so the one the short string was derived from cannot be replaced.
    // accepted must be set first: by the accept event on the starting side, by accept_sas on the
    // other.
    if (!f->sas || !f->their_key.empty() || !f->accepted) {
      enqueue(cancel_flow(*f, "m.unexpected_message", "Unexpected key."));
      return;
    }
    std::string key = json_string(content, "key");
    if (f->we_started_sas) {
      // The key must be the one the accept committed to.
      auto canonical = canonical_json(f->start_content);
      // Must mirror accept_sas: SHA-256 over the key text followed by the canonical start content,
      // in base64. If the content has no canonical form, expected stays empty and the flow is
      // cancelled.
      std::string expected = canonical ? base64_encode(sha256(to_bytes(key + *canonical))) : "";
      if (expected.empty() || expected != f->commitment) {
        enqueue(cancel_flow(*f, "m.mismatched_commitment", "The key does not match the commitment."));
        return;
      }
    }
    if (auto s = f->sas->set_their_key(key); !s) {
      enqueue(cancel_flow(*f, "m.invalid_message", s.error().message));
      return;
    }
    f->their_key = key;
    // Sends our key when the other side started; the starter has already sent its own, so this
    // yields nothing there.
    if (auto k = send_sas_key(*f)) enqueue(std::move(*k));
  } else if (type == "m.key.verification.mac") {
    // Without their key there is no shared secret to check a MAC with, and a second MAC must not
    // replace the first.
    if (f->their_key.empty() || f->their_mac) {
      enqueue(cancel_flow(*f, "m.unexpected_message", "Unexpected MAC."));
      return;
    }
    // Stored even if the user has not compared the strings yet; finish_if_possible then returns
    // nothing, and confirm_sas calls it again later.
    f->their_mac = content;
    auto done = finish_if_possible(*f);
    if (done)
      for (auto& r : *done) enqueue(std::move(r));
  } else if (type == "m.key.verification.done") {
    f->done_received = true;
  }
}

// Opens a to-device flow with one chosen device, which must already be known. The flow id is
// generated here and travels as the transaction id.
Result<OutgoingRequest> OlmMachine::request_verification(const std::string& user_id, const std::string& device_id) {
  if (!s_->find_device(user_id, device_id)) return fail("the selected device is no longer available");
  Flow f;
  f.flow_id = s_->new_request_id();
  f.other_user = user_id;
  f.other_device = device_id;
  f.we_started = true;
  OutgoingRequest r = s_->verification_message(
      f, "m.key.verification.request",
      {{"from_device", s_->device_id}, {"methods", {"m.sas.v1"}}, {"timestamp", s_->now()}});
  // The map key is built from f.flow_id before the assignment runs; std::move alone does not empty
  // f.
  s_->flows[{user_id, f.flow_id}] = std::move(f);
  return s_->track(std::move(r));
}

// Opens a flow through a room message. No device is named, since the one that answers becomes
// known with its ready. The message does not pass through verification_message because there is no
// earlier event to refer to, so the activity time is set by hand.
Result<OutgoingRequest> OlmMachine::request_verification_in_room(const std::string& room_id,
                                                                 const std::string& user_id) {
  Flow f;
  f.other_user = user_id;
  f.we_started = true;
  f.room_id = room_id;
  f.last_activity_ms = s_->now();
  OutgoingRequest r = s_->make_request(RequestKind::RoomMessage, "PUT", "",
                                       {{"msgtype", "m.key.verification.request"},
                                        {"body", s_->user_id + " is asking to verify your key."},
                                        {"from_device", s_->device_id},
                                        {"methods", {"m.sas.v1"}},
                                        {"to", user_id}});
  r.room_id = room_id;
  r.event_type = "m.room.message";
  r.path = url::path({"_matrix", "client", "v3", "rooms", room_id, "send", "m.room.message", r.request_id});
  f.flow_id = r.request_id;  // renamed to the event id once the homeserver answers
  s_->flows[{user_id, f.flow_id}] = std::move(f);
  // Keeps the user and the provisional flow id with the request, which is what is needed to find
  // this flow again when the event id is known.
  s_->pending[r.request_id] = PendingRequest{RequestKind::RoomMessage, {{"flow_for_user", user_id},
                                                                         {"flow_id", r.request_id}}};
  return r;
}

// Turns a room event into the form handle_verification_event expects and returns the flow id if it
// recorded a new request. For later steps, ignored events and unrelated messages the result is
// empty.
std::optional<std::string> OlmMachine::receive_room_verification_event(const std::string& room_id, const json& event) {
  std::string type = json_string(event, "type");
  const std::string sender = json_string(event, "sender");
  const json* content_member = json_object(event, "content");
  if (sender.empty() || !content_member) return std::nullopt;
  json content = *content_member;
  if (sender == s_->user_id && json_string(content, "from_device") == s_->device_id) return std::nullopt;  // our own echo
  if (type == "m.room.message") {
    if (json_string(content, "msgtype") != "m.key.verification.request" || json_string(content, "to") != s_->user_id)
      return std::nullopt;
    // As for a to-device request's timestamp: a request the room's history brings back is stale.
    auto ts = json_int(event, "origin_server_ts");
    if (!ts || *ts < s_->now() - kVerificationTimeoutMs || *ts > s_->now() + kRequestFutureToleranceMs) {
      spdlog::info("crypto: ignored a verification request from {} in {} that is stale or ahead", sender, room_id);
      return std::nullopt;
    }
    type = "m.key.verification.request";
    // A request has no earlier event to refer to, so its own event id is written where the handler
    // looks for the flow id.
    content["m.relates_to"] = {{"event_id", json_string(event, "event_id")}};
  }
  // rfind with position 0 tests for the prefix alone, without searching the rest of the string.
  if (type.rfind("m.key.verification.", 0) != 0) return std::nullopt;
  SyncOutcome out;
  handle_alone(type, sender, [&] { s_->handle_verification_event(type, sender, content, room_id, &out); });
  if (out.verification_requests.empty()) return std::nullopt;
  return out.verification_requests.front();
}

// Builds a snapshot of the flow for display, deriving the phase and the short string anew on each
// call.
std::optional<VerificationState> OlmMachine::verification(const std::string& user_id,
                                                          const std::string& flow_id) const {
  auto it = s_->flows.find({user_id, flow_id});
  if (it == s_->flows.end()) return std::nullopt;
  const Flow& f = it->second;
  VerificationState v;
  v.flow_id = f.flow_id;
  v.other_user = f.other_user;
  v.other_device = f.other_device;
  v.room_id = f.room_id;
  v.we_started = f.we_started;
  v.is_sas = static_cast<bool>(f.sas);
  v.we_started_sas = f.we_started_sas;
  // True between the other side's start and our accept_sas, the time in which the user has to
  // agree.
  v.waiting_for_our_accept = f.sas && !f.we_started_sas && !f.accepted;
  v.cancel_code = f.cancel_code;
  v.cancel_reason = f.cancel_reason;
  v.cancelled_here = f.cancelled_here;
  v.answered_elsewhere = f.answered_elsewhere;
  // The first match wins, so later states are tested before earlier ones. A flow with our done
  // sent but theirs outstanding still shows Confirmed, and a cancelled flow shows Cancelled
  // however far it got.
  if (f.cancelled)
    v.phase = VerificationPhase::Cancelled;
  else if (f.done_sent && f.done_received)
    v.phase = VerificationPhase::Done;
  else if (f.confirmed)
    v.phase = VerificationPhase::Confirmed;
  else if (f.sas && !f.their_key.empty() && f.key_sent)
    v.phase = VerificationPhase::KeysExchanged;
  else if (f.sas)
    v.phase = VerificationPhase::Started;
  else if (f.ready)
    v.phase = VerificationPhase::Ready;
  // Needs both keys exchanged, and stays true after confirmation, unlike the KeysExchanged phase.
  v.can_present = f.sas && !f.their_key.empty() && f.key_sent && !f.cancelled;
  if (v.can_present) {
    // The same six bytes feed both the emoji and the numbers, so a side showing one form and a
    // side showing the other are still comparing one secret.
    Bytes bytes = f.sas->generate_bytes(sas_info(f, s_->user_id, s_->device_id, f.sas->public_key()), 6);
    if (std::find(f.sas_methods.begin(), f.sas_methods.end(), "emoji") != f.sas_methods.end())
      for (int i : sas_emoji_indices(bytes)) {
        const auto& e = sas_emoji_table()[static_cast<std::size_t>(i)];
        v.emoji.emplace_back(std::string(e.symbol), std::string(e.description));
      }
    for (int n : sas_decimals(bytes)) v.decimals.push_back(n);
  }
  return v;
}

// Answers a request from the other side; one made here is refused with an error. A repeated call
// gives an empty optional, so a second tap sends nothing.
Result<std::optional<OutgoingRequest>> OlmMachine::accept_verification_request(const std::string& user_id,
                                                                               const std::string& flow_id) {
  Flow* f = s_->find_flow(user_id, flow_id);
  if (!f || f->we_started) return fail("verification request is not available");
  if (f->ready || f->cancelled) return std::optional<OutgoingRequest>{};
  f->ready = true;
  return std::optional<OutgoingRequest>(s_->track(s_->verification_message(
      *f, "m.key.verification.ready", {{"from_device", s_->device_id}, {"methods", {"m.sas.v1"}}})));
}

Result<std::optional<OutgoingRequest>> OlmMachine::start_sas(const std::string& user_id, const std::string& flow_id) {
  Flow* f = s_->find_flow(user_id, flow_id);
  if (!f) return fail("verification request is not available");
  // An existing sas means a start was already made or received, so there is nothing left to begin.
  // That case and a peer without SAS give an empty optional, not an error.
  if (!f->ready || f->sas || f->cancelled ||
      std::find(f->their_methods.begin(), f->their_methods.end(), "m.sas.v1") == f->their_methods.end())
    return std::optional<OutgoingRequest>{};
  f->sas = std::make_unique<SasKeys>();
  f->we_started_sas = true;
  f->start_content = {{"from_device", s_->device_id},
                      {"method", "m.sas.v1"},
                      {"key_agreement_protocols", {"curve25519-hkdf-sha256"}},
                      {"hashes", {"sha256"}},
                      {"message_authentication_codes", kMacMethods},
                      {"short_authentication_string", kSasMethods}};
  OutgoingRequest r = s_->verification_message(*f, "m.key.verification.start", f->start_content);
  // The commitment covers the start content exactly as it was sent.
  f->start_content = r.kind == RequestKind::RoomMessage ? r.body : *r.body["messages"].begin()->begin();
  return std::optional<OutgoingRequest>(s_->track(std::move(r)));
}

// Accepts the other side's start by sending a commitment to our public key, not the key itself.
// The key follows once theirs has arrived, and they check it against this hash.
Result<std::optional<OutgoingRequest>> OlmMachine::accept_sas(const std::string& user_id, const std::string& flow_id) {
  Flow* f = s_->find_flow(user_id, flow_id);
  if (!f || !f->sas) return fail("verification flow is not available");
  if (f->we_started_sas || f->accepted || f->cancelled) return std::optional<OutgoingRequest>{};
  f->accepted = true;
  auto canonical = canonical_json(f->start_content);
  if (!canonical) return std::unexpected(canonical.error());
  std::string commitment = base64_encode(sha256(to_bytes(f->sas->public_key() + *canonical)));
  return std::optional<OutgoingRequest>(s_->track(s_->verification_message(
      *f, "m.key.verification.accept",
      {{"key_agreement_protocol", "curve25519-hkdf-sha256"},
       {"hash", "sha256"},
       {"message_authentication_code", f->mac_method},
       {"short_authentication_string", f->sas_methods},
       {"commitment", commitment}})));
}

// Records that the user found the strings equal and sends MACs over this device's keys. If the
// other MAC came in earlier, the flow is also finished here and the follow-up requests are placed
// after our MAC.
Result<std::vector<OutgoingRequest>> OlmMachine::confirm_sas(const std::string& user_id, const std::string& flow_id) {
  auto& s = *s_;
  Flow* f = s.find_flow(user_id, flow_id);
  if (!f || !f->sas) return fail("verification flow is not available");
  if (f->their_key.empty() || !f->key_sent) return fail("the short authentication string is not ready");
  if (f->confirmed || f->cancelled) return std::vector<OutgoingRequest>{};
  // Has to precede finish_if_possible, which does nothing for an unconfirmed flow.
  f->confirmed = true;
  const std::string base = "MATRIX_KEY_VERIFICATION_MAC" + s.user_id + s.device_id + f->other_user + *f->other_device +
                           f->flow_id;
  // Being a std::map, it hands out the ids in sorted order, which the receiver relies on when it
  // rebuilds the joined list.
  std::map<std::string, std::string> keys = {{"ed25519:" + s.device_id, s.account->identity_keys().ed25519}};
  auto own = s.identities.find(s.user_id);
  // The master key is vouched for only if this device trusts it itself.
  if (own != s.identities.end() && s.own_identity_trusted())
    keys["ed25519:" + own->second.identity.master.public_key] = own->second.identity.master.public_key;
  json macs = json::object();
  std::string ids;
  for (const auto& [id, key] : keys) {
    auto m = f->sas->mac(f->mac_method, key, base + id);
    if (!m) return std::unexpected(m.error());
    macs[id] = *m;
    ids += (ids.empty() ? "" : ",") + id;
  }
  auto key_ids = f->sas->mac(f->mac_method, ids, base + "KEY_IDS");
  if (!key_ids) return std::unexpected(key_ids.error());
  std::vector<OutgoingRequest> out;
  out.push_back(s.track(s.verification_message(*f, "m.key.verification.mac", {{"mac", macs}, {"keys", *key_ids}})));
  auto done = s.finish_if_possible(*f);
  if (!done) return std::unexpected(done.error());
  for (auto& r : *done) out.push_back(s.track(std::move(r)));
  return out;
}

// Cancels on the user's behalf. A flow that is already cancelled, or done on both sides, gives an
// empty optional; "m.mismatched_sas" selects its own reason text.
Result<std::optional<OutgoingRequest>> OlmMachine::cancel_verification(const std::string& user_id,
                                                                       const std::string& flow_id,
                                                                       const std::string& code) {
  Flow* f = s_->find_flow(user_id, flow_id);
  if (!f) return fail("verification flow is not available");
  if (f->cancelled || (f->done_sent && f->done_received)) return std::optional<OutgoingRequest>{};
  return std::optional<OutgoingRequest>(s_->track(
      s_->cancel_flow(*f, code, code == "m.mismatched_sas" ? "The short authentication strings differ."
                                                           : "The user cancelled the verification.")));
}

}  // namespace mx::crypto
