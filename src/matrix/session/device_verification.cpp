/*
 * Drives device verification by moving flows in the crypto machine and sending the requests those
 * moves produce. The task bodies share one pattern: get the session's encryption, look up the flow
 * by user and flow id, make one machine call, and send its outcome. No flow state is kept here, so
 * each call reads the flow afresh. Polling start_sas_task carries a flow from request to
 * comparison, while the user's actions go through run_verification_action. The session-level
 * functions wrap the bodies for the session runtime; the identity functions at the end use the
 * same wrapping but no flow.
 */
#include "matrix/session/device_verification.h"

#include <optional>
#include <utility>

#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/task_texts.h"
#include "matrix/session/verification_notices.h"
#include "mx/base/ids.h"
#include "mx/crypto/olm_machine.h"

namespace tovren::matrix {

namespace {

using mx::crypto::OlmMachine;
using mx::crypto::OutgoingRequest;
using mx::crypto::VerificationPhase;
using mx::crypto::VerificationState;

constexpr const char* no_crypto_text = "end-to-end encryption is not available for verification";

// Takes the crypto object by reference across a suspension, so the caller must keep its shared
// pointer alive until this finishes. The callers here do so by holding prepare's result in their
// own coroutine frame.
QCoro::Task<Status> send_requests(SessionCrypto& crypto, std::vector<OutgoingRequest> requests) {
  if (requests.empty()) co_return Status{};
  auto sent = co_await crypto.seams().send(std::move(requests));
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return Status{};
}

// Handles the three outcomes of a machine step: an error is passed on, an empty optional means
// there is nothing to send and counts as success, and a request is sent.
QCoro::Task<Status> send_step(SessionCrypto& crypto, mx::Result<std::optional<OutgoingRequest>> step) {
  if (!step) co_return std::unexpected(to_error(step.error()));
  if (!*step) co_return Status{};
  std::vector<OutgoingRequest> one;
  one.push_back(std::move(**step));
  co_return co_await send_requests(crypto, std::move(one));
}

// The state is a copy taken at the time of the call. After a co_await the machine may have moved
// on, so look the flow up again rather than reuse an old copy.
std::optional<VerificationState> flow_of(SessionCrypto& crypto, const std::string& user, const std::string& flow) {
  return crypto.seams().with_machine([&](OlmMachine& m) { return m.verification(user, flow); });
}

bool finished(const VerificationState& v) { return v.phase == VerificationPhase::Done; }
bool cancelled(const VerificationState& v) { return v.phase == VerificationPhase::Cancelled; }

VerificationProgress cancelled_progress(const VerificationState& v) {
  VerificationProgress::Cancelled c;
  c.answered_elsewhere = v.answered_elsewhere;
  // A reason is filled in only when the other side cancelled. With an empty cancel_reason and the
  // code "m.user", the reason is "m.user".
  if (!v.answered_elsewhere && !v.cancelled_here) c.reason = v.cancel_reason.empty() ? v.cancel_code : v.cancel_reason;
  return VerificationProgress{std::move(c)};
}

// Emoji win when the flow has them; otherwise each number becomes an entry of its own with an
// empty description, so the decimals 1234, 5678 and 9012 give three entries.
std::vector<SasEntry> sas_entries(const VerificationState& v) {
  std::vector<SasEntry> out;
  if (!v.emoji.empty()) {
    for (const auto& [symbol, description] : v.emoji) out.push_back({symbol, description});
  } else {
    for (int n : v.decimals) out.push_back({std::to_string(n), {}});
  }
  return out;
}

// The user id checked and the session's encryption, or why the body cannot go on.
Result<std::shared_ptr<SessionCrypto>> prepare(const ClientPtr& client, const std::string& user_id) {
  // Checked before the encryption, so a malformed user id is reported as such even in a session
  // without encryption.
  if (auto parsed = mx::parse_user_id(user_id); !parsed) return std::unexpected(to_error(parsed.error()));
  auto crypto = client->crypto();
  if (!crypto) return fail(no_crypto_text);
  return crypto;
}

enum class SasStep { Accept, Confirm, Mismatch };

QCoro::Task<Status> sas_step_task(ClientPtr client, std::string user_id, std::string flow_id, SasStep step) {
  auto crypto = prepare(client, user_id);
  if (!crypto) co_return std::unexpected(crypto.error());
  auto flow = flow_of(**crypto, user_id, flow_id);
  // A flow that is still a plain request is refused too, since these three steps act on a SAS that
  // has begun. Cancelling before that point goes through cancel_verification_task.
  if (!flow || !flow->is_sas) co_return fail(flow_unavailable_text);
  auto& seams = (*crypto)->seams();
  switch (step) {
    case SasStep::Accept:
      co_return co_await send_step(**crypto, seams.with_machine([&](OlmMachine& m) { return m.accept_sas(user_id, flow_id); }));
    case SasStep::Mismatch:
      co_return co_await send_step(**crypto, seams.with_machine([&](OlmMachine& m) {
        return m.cancel_verification(user_id, flow_id, "m.mismatched_sas");
      }));
    // Confirming can yield several requests where the other steps yield at most one, so the list
    // goes straight to send_requests.
    case SasStep::Confirm: {
      auto requests = seams.with_machine([&](OlmMachine& m) { return m.confirm_sas(user_id, flow_id); });
      if (!requests) co_return std::unexpected(to_error(requests.error()));
      co_return co_await send_requests(**crypto, std::move(*requests));
    }
  }
  co_return Status{};
}

}  // namespace

// Returns the flow id by which the later calls find this verification. It is not handed back by
// the machine call but read out of the request body, and it reaches the caller only once the
// request has been sent.
QCoro::Task<Result<std::string>> request_device_verification_task(ClientPtr client, std::string user_id, std::string device_id) {
  auto crypto = prepare(client, user_id);
  if (!crypto) co_return std::unexpected(crypto.error());
  auto& seams = (*crypto)->seams();
  auto known = [&] {
    return seams.with_machine([&](OlmMachine& m) {
      for (const auto& d : m.devices(user_id))
        if (d.device.device_id == device_id) return true;
      return false;
    });
  };
  if (!known()) {
    // A device that signed in since the last key query is known once the query has run.
    seams.with_machine([&](OlmMachine& m) { m.update_tracked_users({user_id}); });
    auto sent = co_await seams.send_outgoing_requests();
    if (!sent) co_return std::unexpected(to_error(sent.error()));
    // The key query has run by now, so a device that is still not listed is treated as gone.
    if (!known()) co_return fail(device_gone_text);
  }
  auto request = seams.with_machine([&](OlmMachine& m) { return m.request_verification(user_id, device_id); });
  if (!request) co_return std::unexpected(to_error(request.error()));
  // Walks down the to-device body one key at a time, along messages, user id, device id and
  // transaction_id. Each level is checked first because reading a missing key through a const json
  // is undefined behaviour; a gap at any level leaves id null.
  const auto* id = request->body.is_object() ? &request->body : nullptr;
  for (const char* key : {"messages", user_id.c_str(), device_id.c_str(), "transaction_id"}) {
    if (!id || !id->is_object() || !id->contains(key)) {
      id = nullptr;
      break;
    }
    id = &(*id)[key];
  }
  if (!id || !id->is_string()) co_return fail("verification request has no flow id");
  // Copied out before the request is moved below, because id points into the request's body.
  std::string flow_id = id->get<std::string>();
  std::vector<OutgoingRequest> one;
  one.push_back(std::move(*request));
  if (auto sent = co_await send_requests(**crypto, std::move(one)); !sent) co_return std::unexpected(sent.error());
  co_return flow_id;
}

QCoro::Task<Status> accept_verification_request_task(ClientPtr client, std::string user_id, std::string flow_id) {
  auto crypto = prepare(client, user_id);
  if (!crypto) co_return std::unexpected(crypto.error());
  auto flow = flow_of(**crypto, user_id, flow_id);
  if (!flow) co_return fail(request_unavailable_text);
  // A request the other side cancelled, or one already done, has nothing left to accept.
  if (cancelled(*flow) || finished(*flow)) co_return fail(request_ended_text);
  co_return co_await send_step(**crypto, (*crypto)->seams().with_machine([&](OlmMachine& m) {
    return m.accept_verification_request(user_id, flow_id);
  }));
}

// Reports where the flow stands and, when it is this device's turn, takes the next step. It is
// meant to be called again and again: each pass takes at most one step, and a later pass sees the
// result by reading the flow anew.
QCoro::Task<Result<VerificationProgress>> start_sas_task(ClientPtr client, std::string user_id, std::string flow_id) {
  auto crypto = prepare(client, user_id);
  if (!crypto) co_return std::unexpected(crypto.error());
  auto flow = flow_of(**crypto, user_id, flow_id);
  if (!flow) co_return fail(request_unavailable_text);
  // Once SAS has begun, the ended phases are tested first, so a finished or cancelled flow is
  // neither shown for comparison nor accepted. If there is nothing to present yet, the SAS is
  // accepted; when the machine has nothing to send for that, the pass still reports SasStarted.
  if (flow->is_sas) {
    if (finished(*flow)) co_return VerificationProgress{VerificationProgress::Done{}};
    if (cancelled(*flow)) co_return cancelled_progress(*flow);
    if (flow->can_present) co_return VerificationProgress{VerificationProgress::Compare{sas_entries(*flow)}};
    auto accepted = co_await send_step(**crypto, (*crypto)->seams().with_machine([&](OlmMachine& m) {
      return m.accept_sas(user_id, flow_id);
    }));
    if (!accepted) co_return std::unexpected(accepted.error());
    co_return VerificationProgress{VerificationProgress::SasStarted{}};
  }
  if (finished(*flow)) co_return VerificationProgress{VerificationProgress::Done{}};
  if (cancelled(*flow)) co_return cancelled_progress(*flow);
  // Until the request is Ready there is nothing to start. The we_started flag tells the caller
  // which side sent the request.
  if (flow->phase != VerificationPhase::Ready) co_return VerificationProgress{VerificationProgress::Requested{flow->we_started}};
  // The device that sent the request starts SAS; the other waits for its start.
  if (!flow->we_started) co_return VerificationProgress{VerificationProgress::AwaitingStart{}};
  auto start = (*crypto)->seams().with_machine([&](OlmMachine& m) { return m.start_sas(user_id, flow_id); });
  if (!start) co_return std::unexpected(to_error(start.error()));
  // Must be tested before send_step, which would take an empty step as success and let this pass
  // report a start that never happened.
  if (!*start) co_return fail(not_ready_for_sas_text);
  auto sent = co_await send_step(**crypto, std::move(start));
  if (!sent) co_return std::unexpected(sent.error());
  co_return VerificationProgress{VerificationProgress::SasStarted{}};
}

QCoro::Task<Status> accept_verification_task(ClientPtr client, std::string user_id, std::string flow_id) {
  co_return co_await sas_step_task(std::move(client), std::move(user_id), std::move(flow_id), SasStep::Accept);
}

QCoro::Task<Status> confirm_sas_task(ClientPtr client, std::string user_id, std::string flow_id) {
  co_return co_await sas_step_task(std::move(client), std::move(user_id), std::move(flow_id), SasStep::Confirm);
}

QCoro::Task<Status> report_sas_mismatch_task(ClientPtr client, std::string user_id, std::string flow_id) {
  co_return co_await sas_step_task(std::move(client), std::move(user_id), std::move(flow_id), SasStep::Mismatch);
}

// Unlike sas_step_task, this does not ask for is_sas, so it also works while the flow is only a
// request.
QCoro::Task<Status> cancel_verification_task(ClientPtr client, std::string user_id, std::string flow_id) {
  auto crypto = prepare(client, user_id);
  if (!crypto) co_return std::unexpected(crypto.error());
  if (!flow_of(**crypto, user_id, flow_id)) co_return fail(flow_unavailable_text);
  co_return co_await send_step(**crypto, (*crypto)->seams().with_machine([&](OlmMachine& m) {
    return m.cancel_verification(user_id, flow_id, "m.user");
  }));
}

QCoro::Task<Result<std::string>> request_device_verification(SessionPtr session, std::string user_id, std::string device_id) {
  ClientPtr client = session->client.get();
  // The lambda is not a coroutine itself: it copies its captures into the parameters of the task
  // it starts, so that task does not depend on the lambda staying alive.
  auto body = [client, user_id = std::move(user_id), device_id = std::move(device_id)]() {
    return request_device_verification_task(client, user_id, device_id);
  };
  co_return co_await run_matrix_task(*session->runtime, task_failed::verification_request, std::move(body));
}

QCoro::Task<Status> run_verification_action(SessionPtr session, std::string user_id, std::string flow_id, std::string action) {
  ClientPtr client = session->client.get();
  using Body = QCoro::Task<Status> (*)(ClientPtr, std::string, std::string);
  // The default accepts the SAS flow, while the word "accept" answers the earlier request; the two
  // are different steps. Set run and failure together in each branch, or a failed task is reported
  // under another action's text.
  Body run = &accept_verification_task;
  std::string_view failure = task_failed::verification_acceptance;
  if (action == "accept") {
    run = &accept_verification_request_task;
    failure = task_failed::verification_request_acceptance;
  } else if (action == "confirm") {
    run = &confirm_sas_task;
    failure = task_failed::verification_confirmation;
  } else if (action == "mismatch") {
    run = &report_sas_mismatch_task;
    failure = task_failed::verification_mismatch;
  } else if (action == "cancel") {
    run = &cancel_verification_task;
    failure = task_failed::verification_cancellation;
  }
  auto body = [client, run, user_id = std::move(user_id), flow_id = std::move(flow_id)]() { return run(client, user_id, flow_id); };
  co_return co_await run_matrix_task(*session->runtime, failure, std::move(body));
}

// More than a read: through start_sas_task a call can accept or start SAS and send requests to the
// other device.
QCoro::Task<Result<VerificationProgress>> verification_progress(SessionPtr session, std::string user_id, std::string flow_id) {
  ClientPtr client = session->client.get();
  auto body = [client, user_id = std::move(user_id), flow_id = std::move(flow_id)]() {
    return start_sas_task(client, user_id, flow_id);
  };
  co_return co_await run_matrix_task(*session->runtime, task_failed::verification_progress, std::move(body));
}

namespace {

constexpr std::string_view identity_task_failed = "Matrix identity task failed";

// Asks the machine directly without prepare, so the user id is not parsed here and a session
// without encryption gives false instead of an error.
QCoro::Task<Result<bool>> identity_changed_task(ClientPtr client, std::string user_id) {
  auto crypto = client->crypto();
  if (!crypto) co_return false;
  co_return crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.identity_changed(user_id); });
}

// Without encryption there is nothing to acknowledge, and that counts as success. The call goes to
// the session's crypto object rather than the machine, and it needs the client as well.
QCoro::Task<Status> acknowledge_identity_change_task(ClientPtr client, std::string user_id) {
  auto crypto = client->crypto();
  if (!crypto) co_return Status{};
  co_return crypto->acknowledge_identity_change(*client, user_id);
}

}  // namespace

QCoro::Task<Result<bool>> identity_changed(SessionPtr session, std::string user_id) {
  ClientPtr client = session->client.get();
  auto body = [client, user_id = std::move(user_id)] { return identity_changed_task(client, user_id); };
  co_return co_await run_matrix_task(*session->runtime, identity_task_failed, std::move(body));
}

QCoro::Task<Status> acknowledge_identity_change(SessionPtr session, std::string user_id) {
  ClientPtr client = session->client.get();
  auto body = [client, user_id = std::move(user_id)] { return acknowledge_identity_change_task(client, user_id); };
  co_return co_await run_matrix_task(*session->runtime, identity_task_failed, std::move(body));
}

// A plain function that answers at once instead of running a task. A null session or client gives
// false, so callers need not check for either first.
bool verification_request_awaits_answer(const SessionPtr& session, const std::string& sender, const std::string& flow_id) {
  if (!session) return false;
  ClientPtr client = session->client.get();
  return client && awaits_verification_answer(*client)(sender, flow_id);
}

}  // namespace tovren::matrix
