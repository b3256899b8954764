/*
 * Builds the content that carries this device's media key, sorts received key signals into usable
 * and refused ones, and picks who needs the key when participants change. The functions keep no
 * state and send nothing: time, participants and the previously known participants all come from
 * the caller.
 */
#include "matrix/calls/call_keys.h"

#include <algorithm>

#include "mx/base/json_read.h"

namespace tovren::matrix {

nlohmann::ordered_json encryption_keys_content(int key_index, const std::string& key_base64, const std::string& room_id,
                                               const std::string& user_id, const std::string& device_id, std::int64_t now_ms) {
  // An ordered_json keeps insertion order, so the order of these assignments is the order in the
  // serialised content.
  nlohmann::ordered_json c;
  c["keys"]["index"] = key_index;
  c["keys"]["key"] = key_base64;
  c["room_id"] = room_id;
  c["member"]["claimed_device_id"] = device_id.empty() ? std::string(fallback_device_id) : device_id;
  c["member"]["id"] = (user_id.empty() ? std::string("connected") : user_id) + ":" + device_id;
  c["session"]["call_id"] = "";
  c["session"]["application"] = "m.call";
  c["session"]["scope"] = "m.room";
  c["sent_ts"] = std::max<std::int64_t>(0, now_ms);
  return c;
}

KeySignalSelection select_media_key_signals(const std::vector<CallSignal>& received, const std::string& room_id,
                                            const std::vector<CallParticipant>& participants) {
  KeySignalSelection out;
  for (const CallSignal& s : received) {
    // Either event type is taken; other signals are skipped without being reported as problems.
    if (s.event_type != encryption_keys_type && s.event_type != "m.call.encryption_keys") continue;
    std::string signal_room = s.room_id.empty() ? mx::json_string(s.content, "room_id") : s.room_id;
    if (signal_room != room_id) continue;  // another call's key, or one that names no room
    std::string device = mx::json_string(s.content, "device_id");
    // The top-level device_id wins; otherwise the device is read from member.claimed_device_id,
    // where encryption_keys_content puts it.
    if (device.empty()) {
      if (const auto* member = mx::json_object(s.content, "member")) device = mx::json_string(*member, "claimed_device_id");
    }
    const auto* keys = mx::json_object(s.content, "keys");
    if (device.empty() || keys == nullptr || !mx::json_string_view(*keys, "key")) {
      out.problems.push_back(Error("malformed MatrixRTC media key from " + s.sender));
      continue;
    }
    // User and device must both match, so a key from a participant's other device is refused
    // unless that device is in the call too.
    if (std::find(participants.begin(), participants.end(), CallParticipant{s.sender, device}) == participants.end()) {
      out.problems.push_back(Error("MatrixRTC media key from a device outside the call: " + s.sender + " " + device));
      continue;
    }
    out.accepted.push_back(MediaKeySignal{s.sender, device, s.content});
  }
  return out;
}

// A departed device still holds the current key, so any departure outweighs arrivals. With A and B
// known, participants A and C give both a new key; participants A, B and C give only C the current
// one. No change gives an empty list without rotation.
KeyRecipients choose_key_recipients(const std::vector<CallParticipant>& participants, const std::vector<CallParticipant>& known) {
  bool someone_left = std::any_of(known.begin(), known.end(), [&](const CallParticipant& k) {
    return std::find(participants.begin(), participants.end(), k) == participants.end();
  });
  if (someone_left) return KeyRecipients{participants, true};
  return KeyRecipients{new_call_participants(participants, known), false};
}

}  // namespace tovren::matrix
