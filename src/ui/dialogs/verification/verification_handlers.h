// Device verification in the main window: starting a request to an own device, the dialog's
// actions and cancellation, and the appliers of the session's answers (the request and action
// results, incoming requests and the progress of the followed flow).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "ui/app/root_update.h"
#include "ui/session_port/devices.h"
#include "ui/session_port/verification.h"

namespace tovren::ui::verification {

inline constexpr const char* layer_id = "verification-layer";
inline constexpr const char* check_failure_prefix = "Could not check device verification:";

// The settings window's "Verify" beside another device.
void request_device_verification(RootUpdate& u, const std::string& device_id);
// "accept", "confirm" or "mismatch" on the followed flow.
void run_verification_action(RootUpdate& u, const std::string& action);
// The dialog's "Cancel".
void cancel_verification(RootUpdate& u);
// "Okay" and "Close".
void dismiss_verification_dialog(RootUpdate& u);
// The end of the layer's close: the followed flow is remembered as closed and the state goes.
void close_verification_dialog(RootState& s);

void apply_verification_request_result(RootUpdate& u, Result<port::VerificationRequestSent> result, std::uint64_t generation);
void apply_verification_action_result(RootUpdate& u, const std::string& user_id, const std::string& flow_id,
                                      const std::string& action, const Status& result);
void apply_verification_cancel_result(RootUpdate& u, const Status& result);

// A request from another person or another of the user's devices. It never replaces a flow that is
// still open, so nobody can break off a verification by asking for another.
void apply_incoming_verification_request(RootUpdate& u, const SessionHandle& session, const std::string& sender,
                                         const std::string& flow_id);

// The user id and flow id to poll: a known flow whose stage is absent or active.
std::optional<std::pair<std::string, std::string>> active_verification_flow(const RootState& s);
// True when the applied stage is `Verified` (the caller then reloads the devices and the status).
bool apply_verification_progress(RootUpdate& u, const SessionHandle& session, const std::string& user_id,
                                 const std::string& flow_id, const port::VerificationProgress& progress);
void apply_verification_check_error(RootUpdate& u, const SessionHandle& session, const std::string& user_id,
                                    const std::string& flow_id, const Error& error);
void apply_verified_device_state(RootUpdate& u, const SessionHandle& session, const std::string& user_id,
                                 const std::string& flow_id, port::SecurityOverview overview);

}  // namespace tovren::ui::verification
