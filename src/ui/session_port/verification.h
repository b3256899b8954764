// The session side of device verification: sending a request to one own device, the actions on a
// flow ("accept", "confirm", "mismatch", "cancel") and the progress step of the refresh loop.
#pragma once

#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct SasSymbol {
  std::string symbol;
  std::string description;
  bool operator==(const SasSymbol&) const = default;
};

struct VerificationProgress {
  enum class Phase { Requested, AwaitingStart, SasStarted, Done, Cancelled, Compare };
  Phase phase = Phase::Requested;
  bool we_started = false;         // Requested: this device sent the request
  std::vector<SasSymbol> symbols;  // Compare: in the order both devices show them
  bool answered_elsewhere = false; // Cancelled: another device of this user took the request
  std::string cancel_reason;       // Cancelled: the other side's reason; empty when this device cancelled
  bool operator==(const VerificationProgress&) const = default;
};

struct VerificationRequestSent {
  std::string user_id;
  std::string flow_id;
};

// "Matrix verification request task failed" when the task does not complete. The outcome carries
// `generation` so a request the user gave up on is told apart.
QCoro::Task<Outcome<Result<VerificationRequestSent>>> request_device_verification(SessionHandle session, std::string user_id,
                                                                                   std::string device_id,
                                                                                   std::uint64_t generation);
QCoro::Task<Outcome<Status>> run_verification_action(SessionHandle session, std::string user_id, std::string flow_id,
                                                     std::string action);
QCoro::Task<Outcome<Result<VerificationProgress>>> verification_progress(SessionHandle session, std::string user_id,
                                                                          std::string flow_id);
// Whether the request `flow_id` of `sender` still waits for this device's answer: false once it was
// answered, went on or ended elsewhere, or was never recorded (stale, or not for this user).
bool verification_request_open(const SessionHandle& session, const std::string& sender, const std::string& flow_id);

// A person's changed identity, as their profile shows it: whether it changed and is not yet
// acknowledged, and the user's acknowledgement.
QCoro::Task<Outcome<Result<bool>>> load_identity_change(SessionHandle session, std::string user_id);
QCoro::Task<Outcome<Status>> acknowledge_identity_change(SessionHandle session, std::string user_id);

}  // namespace tovren::ui::port
