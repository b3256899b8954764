/*
 * Sends one event to one device as an encrypted to-device message. The steps depend on each other:
 * the arguments are checked, the device is looked up, a missing session is claimed, the content is
 * encrypted, and the result is sent. The first failure ends the chain, so content that could not
 * be encrypted does not reach the send. The Olm machine is used in short synchronous calls, with
 * the network waits between them.
 */
#include "matrix/calls/call_signaling.h"

#include "mx/crypto/olm_machine.h"
#include "mx/base/ids.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {
namespace {

QCoro::Task<Status> send_requests(SessionCrypto& crypto, std::vector<mx::crypto::OutgoingRequest> requests) {
  auto sent = co_await crypto.seams().send(std::move(requests));
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return Status{};
}

bool device_known(SessionCrypto& crypto, const std::string& user, const std::string& device) {
  return crypto.seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.device(user, device).has_value(); });
}

}  // namespace

QCoro::Task<Status> send_call_signaling_task(ClientPtr client, std::string user_id, std::string device_id, std::string event_type,
                                             nlohmann::json content) {
  if (auto parsed = mx::parse_user_id(user_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  if (!content.is_object()) co_return fail("call signaling content is not a JSON object");
  auto crypto = client->crypto();
  if (!crypto) co_return fail("end-to-end encryption is not available for call signaling");

  // The lookup runs again after the query because a successful query does not prove that this
  // device exists. A second miss ends the send, so one call asks for the user's devices at most
  // once.
  if (!device_known(*crypto, user_id, device_id)) {
    // A device that signed in after the last device list update: ask for the user's devices once.
    crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { m.update_tracked_users(std::vector<std::string>{user_id}); });
    auto queried = co_await crypto->seams().send_outgoing_requests();
    if (!queried) co_return std::unexpected(to_error(queried.error()));
    if (!device_known(*crypto, user_id, device_id)) co_return fail("recipient device has no Matrix encryption identity");
  }
  // The claim must finish before encryption, which needs a session with the device. It is made by
  // user id, so it is not narrowed to this one device. An empty result means that nothing has to
  // be claimed, and the step is skipped.
  auto claim = crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.get_missing_sessions(std::vector<std::string>{user_id}); });
  if (claim) {
    std::vector<mx::crypto::OutgoingRequest> claims;
    claims.push_back(*claim);
    auto claimed = co_await send_requests(*crypto, std::move(claims));
    if (!claimed) co_return claimed;
  }
  auto encrypted = crypto->seams().with_machine(
      [&](mx::crypto::OlmMachine& m) { return m.encrypt_to_device(user_id, device_id, event_type, content); });
  if (!encrypted) co_return fail("failed to encrypt call signaling for the recipient device");
  std::vector<mx::crypto::OutgoingRequest> message;
  message.push_back(*encrypted);
  co_return co_await send_requests(*crypto, std::move(message));
}

QCoro::Task<Status> send_call_signaling(SessionPtr session, std::string user_id, std::string device_id, std::string event_type,
                                        nlohmann::json content) {
  auto client = session->client.get();
  // Captures by copy, so the work holds its own client pointer, strings and content instead of
  // references into this coroutine's frame.
  auto body = [=]() { return send_call_signaling_task(client, user_id, device_id, event_type, content); };
  auto task = run_matrix_task(*session->runtime, task_failed::call_signaling, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
