/*
 * Turns incoming verification requests into pending session items. The two note functions pick out
 * room and to-device events and find the request id where each kind keeps it; both end in
 * push_notice, which asks the given predicate before queuing anything. awaits_verification_answer
 * builds that predicate from the client's encryption state, so the encryption must have processed
 * an event before it is noted here.
 */
#include "matrix/session/verification_notices.h"

#include "matrix/session/matrix_client.h"
#include "matrix/session/session_crypto.h"
#include "mx/base/json_read.h"
#include "mx/crypto/olm_machine.h"

namespace tovren::matrix {

using nlohmann::json;

namespace {

void push_notice(const SessionInboxes& in, const AwaitsVerificationAnswer& awaits, const std::optional<std::string>& sender,
                 const std::optional<std::string>& request_id) {
  // The ids are tested before the predicate, which needs both; an empty std::function would throw
  // if called, so it counts as "no".
  if (!sender || !request_id || !awaits || !awaits(*sender, *request_id)) return;
  PendingSessionItem item;
  item.sender = *sender;
  // The prefix marks the item's body as a verification request, and what follows it is the request
  // id.
  item.body = std::string(verification_request_prefix) + *request_id;
  in.pending_items->push(std::move(item));
}

}  // namespace

void note_room_verification_request(const SessionInboxes& in, const AwaitsVerificationAnswer& awaits, const json& event) {
  if (mx::json_string_view(event, "type") != "m.room.message") return;
  if (mx::json_string_view(mx::json_object_or_empty(event, "content"), "msgtype") != "m.key.verification.request") return;
  push_notice(in, awaits, mx::json_optional_string(event, "sender"), mx::json_optional_string(event, "event_id"));
}

void note_to_device_verification_request(const SessionInboxes& in, const AwaitsVerificationAnswer& awaits, const json& event) {
  if (mx::json_string_view(event, "type") != "m.key.verification.request") return;
  push_notice(in, awaits, mx::json_optional_string(event, "sender"),
              mx::json_optional_string(mx::json_object_or_empty(event, "content"), "transaction_id"));
}

AwaitsVerificationAnswer awaits_verification_answer(MatrixClient& client) {
  MatrixClient* c = &client;  // the handlers that ask live inside the client, so it outlives them
  return [c](const std::string& sender, const std::string& request_id) {
    // Looked up at each question, not once at creation, so encryption set up later is noticed.
    auto crypto = c->crypto();
    if (!crypto) return false;
    auto flow = crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.verification(sender, request_id); });
    // Only a request the other side started and nobody has answered yet passes; a later phase
    // gives no notice.
    return flow && !flow->we_started && flow->phase == mx::crypto::VerificationPhase::Requested;
  };
}

}  // namespace tovren::matrix
