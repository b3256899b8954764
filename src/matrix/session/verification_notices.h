// Verification-request notices: a request to verify, from another person or another of the user's
// devices, becomes a notice in the session's pending items once the session's encryption took it
// up. The encryption sees each event first and records only a request it can go on with (fresh,
// addressed to this user, naming the requesting device), so the notice never opens a dialog for a
// request that could not be answered.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "matrix/session/inboxes.h"

namespace tovren::matrix {

// Whether the session's encryption holds a request of that sender with that id (the request's
// event id or transaction id) that waits for this user's answer.
using AwaitsVerificationAnswer = std::function<bool(const std::string& sender, const std::string& request_id)>;

// An "m.room.message" whose msgtype is "m.key.verification.request", named by its event id.
void note_room_verification_request(const SessionInboxes& in, const AwaitsVerificationAnswer& awaits, const nlohmann::json& event);
// A to-device "m.key.verification.request", named by its transaction id.
void note_to_device_verification_request(const SessionInboxes& in, const AwaitsVerificationAnswer& awaits,
                                         const nlohmann::json& event);

// The client's encryption as the answer; false for every request while the client has none.
AwaitsVerificationAnswer awaits_verification_answer(MatrixClient& client);

}  // namespace tovren::matrix
