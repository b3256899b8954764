// The media-key side of a running call: the "io.element.call.encryption_keys" content this device
// sends to each participant, which received key signals may be applied, and who receives the key
// after the participants changed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/calls/call_membership.h"
#include "matrix/session/inboxes.h"

namespace tovren::matrix {

inline constexpr const char* encryption_keys_type = "io.element.call.encryption_keys";

// Members in their sent order: keys {index, key}, room_id, member {claimed_device_id, id},
// session {call_id, application, scope}, sent_ts.
nlohmann::ordered_json encryption_keys_content(int key_index, const std::string& key_base64, const std::string& room_id,
                                               const std::string& user_id, const std::string& device_id, std::int64_t now_ms);

// A key signal that may be applied: it names a participant device of this call and this room.
struct MediaKeySignal {
  std::string sender;
  std::string device_id;
  nlohmann::json content;
  bool operator==(const MediaKeySignal&) const = default;
};
struct KeySignalSelection {
  std::vector<MediaKeySignal> accepted;  // in arrival order
  std::vector<Error> problems;           // one per malformed or refused key signal, in arrival order
};
// The signals arrive already checked to be Olm-encrypted from the device they name (the session's
// to-device handler drops others). Here a key signal also needs this call's room id and a sender
// device among the call's participants; a malformed one is reported and skipped, the rest still apply.
KeySignalSelection select_media_key_signals(const std::vector<CallSignal>& received, const std::string& room_id,
                                            const std::vector<CallParticipant>& participants);

// Who gets this device's key after a participant read: everyone, with a new key, when a known
// device left; else only the devices that joined, with the current key.
struct KeyRecipients {
  std::vector<CallParticipant> recipients;
  bool rotate = false;
};
KeyRecipients choose_key_recipients(const std::vector<CallParticipant>& participants, const std::vector<CallParticipant>& known);

}  // namespace tovren::matrix
