// Verifying one of the user's own devices by comparing emoji (SAS): the request, its acceptance,
// the progress step the refresh loop runs on every pass, and the actions on the SAS flow. Every
// body runs on the session runtime's I/O thread with the session's Matrix client; a flow is named by
// the other side's user id and the flow id (the transaction id of a to-device flow).
#pragma once

#include <qcoro/qcorotask.h>

#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

struct SasEntry {
  std::string symbol;
  std::string description;  // empty for a number
  bool operator==(const SasEntry&) const = default;
};

// Where a followed flow stands.
struct VerificationProgress {
  struct Requested {
    bool we_started = false;
    bool operator==(const Requested&) const = default;
  };
  struct AwaitingStart {
    bool operator==(const AwaitingStart&) const = default;
  };
  struct SasStarted {
    bool operator==(const SasStarted&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  struct Cancelled {
    // Another device of this user answered the request, or the flow went on or ended without this
    // one: it steps out without a word.
    bool answered_elsewhere = false;
    // The other side's reason (or its cancel code) when it cancelled; empty when this device did.
    std::string reason;
    bool operator==(const Cancelled&) const = default;
  };
  struct Compare {
    std::vector<SasEntry> entries;
    bool operator==(const Compare&) const = default;
  };
  std::variant<Requested, AwaitingStart, SasStarted, Done, Cancelled, Compare> phase;
  bool operator==(const VerificationProgress&) const = default;
};

inline constexpr const char* device_gone_text = "the selected device is no longer available";
inline constexpr const char* request_unavailable_text = "verification request is not available";
inline constexpr const char* request_ended_text = "verification request has already ended";
inline constexpr const char* flow_unavailable_text = "verification flow is not available";
inline constexpr const char* not_ready_for_sas_text = "verification is not ready for SAS";

// Bodies.
QCoro::Task<Result<std::string>> request_device_verification_task(ClientPtr client, std::string user_id, std::string device_id);
QCoro::Task<Status> accept_verification_request_task(ClientPtr client, std::string user_id, std::string flow_id);
QCoro::Task<Result<VerificationProgress>> start_sas_task(ClientPtr client, std::string user_id, std::string flow_id);
QCoro::Task<Status> accept_verification_task(ClientPtr client, std::string user_id, std::string flow_id);
QCoro::Task<Status> confirm_sas_task(ClientPtr client, std::string user_id, std::string flow_id);
QCoro::Task<Status> report_sas_mismatch_task(ClientPtr client, std::string user_id, std::string flow_id);
// Cancels the flow with "m.user", the SAS flow or, before SAS started, the request itself, so the
// other device stops waiting.
QCoro::Task<Status> cancel_verification_task(ClientPtr client, std::string user_id, std::string flow_id);

// On the session runtime, with the task-failure texts of task_texts.h.
QCoro::Task<Result<std::string>> request_device_verification(SessionPtr session, std::string user_id, std::string device_id);
// "accept", "confirm", "mismatch", "cancel"; any other word accepts the SAS flow.
QCoro::Task<Status> run_verification_action(SessionPtr session, std::string user_id, std::string flow_id, std::string action);
QCoro::Task<Result<VerificationProgress>> verification_progress(SessionPtr session, std::string user_id, std::string flow_id);
// Whether the request `flow_id` of `sender` still waits for this device's answer: not once another
// device of the user answered it, it went on or ended without this one, or it was never recorded.
bool verification_request_awaits_answer(const SessionPtr& session, const std::string& sender, const std::string& flow_id);

// A person whose identity this device trusted publishes another master key: whoever holds it may not
// be them. Their rows and profile say so until the user acknowledges it (or verifies the new key).
// Whether that is so for the person and not acknowledged yet; false for a session without encryption.
QCoro::Task<Result<bool>> identity_changed(SessionPtr session, std::string user_id);
// Keeps the acknowledgement in the crypto store; the rooms the person is in are read again.
QCoro::Task<Status> acknowledge_identity_change(SessionPtr session, std::string user_id);

}  // namespace tovren::matrix
