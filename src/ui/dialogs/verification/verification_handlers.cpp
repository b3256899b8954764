/*
 * Moves the verification dialog through its stages in the root state, from a request to a verified
 * or cancelled end. A flow is identified by user id and flow id; an outgoing request has neither
 * until its answer arrives, so request_generation stands in for them. Work for the session goes
 * through u.start, and its answer is applied only after a test that it still belongs to what is
 * shown, except for the answer to a cancel. Finished and closed flow ids go into
 * closed_verification_flows, which keeps late polls and repeated requests from reviving them.
 * Dismissing starts the layer's close, and the registered closer then clears the state.
 */
#include "ui/dialogs/verification/verification_handlers.h"

#include "ui/layers/layer_dismissal.h"

namespace tovren::ui::verification {

namespace stage = verification_stage;

namespace {

// Sets the stage and the layer flag together so that they do not drift apart.
void show(RootState& s, VerificationView view) {
  s.verification.verification_view = std::move(view);
  s.layers.verification = true;
  cancel_layer_close(s, layer_id);  // a new stage over a closing dialog keeps it open
}

// An absent optional equals no string, so once the ids are cleared no late answer matches.
bool follows(const RootState& s, const std::string& user_id, const std::string& flow_id) {
  const VerificationState& v = s.verification;
  return v.verification_user_id == user_id && v.verification_flow_id == flow_id;
}

// Tests the stage and not the ids, so a request just sent counts as open before its flow id is
// known.
bool flow_open(const VerificationState& v) { return v.verification_view && !is_terminal(*v.verification_view); }

// Translates the session's phase into a dialog stage. The switch has no default, so compilers that
// warn about unhandled enumerators can point out a new phase.
VerificationView view_of(const port::VerificationProgress& p) {
  using Phase = port::VerificationProgress::Phase;
  switch (p.phase) {
    // we_started becomes the outgoing flag: true shows a waiting text, false offers the accept
    // button.
    case Phase::Requested: return stage::Requested{p.we_started};
    case Phase::AwaitingStart: return stage::Accepted{};
    case Phase::SasStarted: return stage::Starting{};
    case Phase::Done: return stage::Verified{};
    case Phase::Cancelled: return stage::Cancelled{};
    case Phase::Compare: {
      stage::Emojis e;
      // Keeps the order, since the user compares the sequence on both devices.
      for (const auto& symbol : p.symbols) e.emojis.push_back({symbol.symbol, symbol.description});
      return e;
    }
  }
  // Reached only by a value outside the listed phases, which then ends the dialog as cancelled.
  return stage::Cancelled{};
}

// Cancels a flow nobody follows any more, so the other device stops waiting; its outcome is not shown.
void cancel_unfollowed(RootUpdate& u, const SessionHandle& session, const std::string& user_id, const std::string& flow_id) {
  // The captures are copies, so the work does not depend on the caller's references.
  u.start("cancel_verification", [session, user_id, flow_id] { return port::run_verification_action(session, user_id, flow_id, "cancel"); },
          [](RootUpdate&, Status&&, std::uint64_t) {});
}

}  // namespace

// Shows the outgoing stage at once, before the session has answered. The flow ids follow in
// apply_verification_request_result.
void request_device_verification(RootUpdate& u, const std::string& device_id) {
  RootState& s = u.state;
  if (!s.session) return;
  VerificationState& v = s.verification;
  const std::string text = "Requesting verification from device " + device_id + "...";
  s.status_text = text;
  v.verification_message = text;
  // A flag left from an earlier cancel would block both the actions and the polling of the new
  // flow.
  v.cancelling = false;
  // A flow still held from before would be polled in place of the new one.
  v.verification_user_id.reset();
  v.verification_flow_id.reset();
  show(s, stage::Requested{true});
  // Marks this request as the current one. If it gets 5 and a second request raises the counter to
  // 6, the answer tagged 5 no longer matches, and the flow it opened is cancelled.
  const std::uint64_t generation = ++v.request_generation;
  u.start("request_device_verification",
          [session = s.session, user = s.own_user_id, device_id, generation] {
            return port::request_device_verification(session, user, device_id, generation);
          },
          [](RootUpdate& next, Result<port::VerificationRequestSent>&& result, std::uint64_t generation) {
            apply_verification_request_result(next, std::move(result), generation);
          });
}

void apply_verification_request_result(RootUpdate& u, Result<port::VerificationRequestSent> result, std::uint64_t generation) {
  RootState& s = u.state;
  VerificationState& v = s.verification;
  if (generation != v.request_generation) {
    // The user cancelled or closed the dialog, or asked again, while this request was on its way.
    if (result) cancel_unfollowed(u, s.session, result->user_id, result->flow_id);
    return;
  }
  // With the ids set, active_verification_flow starts to return this flow. The stage stays at
  // Requested until a poll moves it on.
  if (result) {
    v.verification_user_id = result->user_id;
    v.verification_flow_id = result->flow_id;
    s.status_text = "Verification request sent; accept it on the selected device";
    v.verification_message.clear();
    return;
  }
  // Cancelled is a terminal stage, so flow_open turns false and an incoming request may take over
  // the dialog.
  show(s, stage::Cancelled{});
  s.status_text = "Verification request failed: " + result.error().full_text();
  v.verification_message = s.status_text;
}

// The ids are copied for the work and again for its answer, so the answer is judged against the
// flow the action was meant for.
void run_verification_action(RootUpdate& u, const std::string& action) {
  RootState& s = u.state;
  VerificationState& v = s.verification;
  if (!s.session || !v.verification_user_id || !v.verification_flow_id || v.cancelling) return;
  s.status_text = "Verification " + action + "...";
  v.verification_message = s.status_text;
  u.start("verification_action",
          [session = s.session, user = *v.verification_user_id, flow = *v.verification_flow_id, action] {
            return port::run_verification_action(session, user, flow, action);
          },
          [user = *v.verification_user_id, flow = *v.verification_flow_id, action](RootUpdate& next, Status&& done, std::uint64_t) {
            apply_verification_action_result(next, user, flow, action, done);
          });
}

// Changes the texts but not the stage; the next progress poll does that.
void apply_verification_action_result(RootUpdate& u, const std::string& user_id, const std::string& flow_id,
                                      const std::string& action, const Status& result) {
  RootState& s = u.state;
  if (!follows(s, user_id, flow_id)) return;  // another flow, or none, is shown now
  if (result) {
    s.status_text = "Verification " + action + " sent";
    s.verification.verification_message.clear();
  } else {
    // The stage and ids stay, so the action can be tried again.
    s.status_text = "Verification " + action + " failed: " + result.error().full_text();
    s.verification.verification_message = s.status_text;
  }
}

// With a known flow the session is told to cancel. Without one there is nothing to name yet, so
// raising the generation makes the later answer do it. Both ways end by dismissing the layer.
void cancel_verification(RootUpdate& u) {
  RootState& s = u.state;
  VerificationState& v = s.verification;
  if (v.cancelling) return;
  if (s.session && v.verification_user_id && v.verification_flow_id) {
    // Marked before the work starts, so polls ignore the flow even after the answer has cleared
    // the cancelling flag.
    v.closed_verification_flows.insert(*v.verification_flow_id);
    v.cancelling = true;
    s.status_text = "Cancelling verification...";
    u.start("cancel_verification",
            [session = s.session, user = *v.verification_user_id, flow = *v.verification_flow_id] {
              return port::run_verification_action(session, user, flow, "cancel");
            },
            [](RootUpdate& next, Status&& done, std::uint64_t) { apply_verification_cancel_result(next, done); });
  } else {
    ++v.request_generation;  // a request still on its way is cancelled once its flow id arrives
    s.status_text = "Verification cancelled";
  }
  dismiss_popup_layer(u, layer_id);
}

// Clears the flag after a failure too. The flow still is not polled again, because its id is in
// the closed set.
void apply_verification_cancel_result(RootUpdate& u, const Status& result) {
  RootState& s = u.state;
  s.verification.cancelling = false;
  s.status_text = result ? std::string("Verification cancelled") : "Could not cancel verification: " + result.error().full_text();
}

// Does not clear the state itself; that is left to close_verification_dialog, which the layer
// stack runs.
void dismiss_verification_dialog(RootUpdate& u) { dismiss_popup_layer(u, layer_id); }

void close_verification_dialog(RootState& s) {
  VerificationState& v = s.verification;
  // Must come before the resets below, which drop the id it stores.
  if (v.verification_flow_id) v.closed_verification_flows.insert(*v.verification_flow_id);
  v.verification_flow_id.reset();
  v.verification_user_id.reset();
  v.verification_view.reset();
  v.verification_message.clear();
  // The answer to a request still on its way will no longer match, and its flow is then cancelled.
  ++v.request_generation;
  s.layers.verification = false;
}

void apply_incoming_verification_request(RootUpdate& u, const SessionHandle& session, const std::string& sender,
                                         const std::string& flow_id) {
  RootState& s = u.state;
  VerificationState& v = s.verification;
  // Drops a request that belongs to a session other than the current one.
  if (s.session != session) return;
  // A finished stage does not block: a dialog showing Verified can be replaced by a new request,
  // one showing the emoji cannot.
  if (v.closed_verification_flows.contains(flow_id) || flow_open(v)) return;
  v.verification_user_id = sender;
  v.verification_flow_id = flow_id;
  v.verification_message.clear();
  v.cancelling = false;
  ++v.request_generation;
  show(s, stage::Requested{false});
  s.status_text = "Device verification requested.";
}

// Decides whether there is something to poll; an empty result means no read is made.
std::optional<std::pair<std::string, std::string>> active_verification_flow(const RootState& s) {
  const VerificationState& v = s.verification;
  if (!v.verification_user_id || !v.verification_flow_id || v.cancelling) return std::nullopt;
  if (v.closed_verification_flows.contains(*v.verification_flow_id)) return std::nullopt;  // cancelled, closing
  if (v.verification_view && is_terminal(*v.verification_view)) return std::nullopt;
  return std::pair{*v.verification_user_id, *v.verification_flow_id};
}

// Returns true only when this call applied the verified stage; a stale, closed or already finished
// flow gives false.
bool apply_verification_progress(RootUpdate& u, const SessionHandle& session, const std::string& user_id,
                                 const std::string& flow_id, const port::VerificationProgress& progress) {
  RootState& s = u.state;
  VerificationState& v = s.verification;
  // Tested again because the user may have cancelled or switched flows while the read was on its
  // way.
  if (s.session != session || !follows(s, user_id, flow_id) || v.cancelling) return false;
  // A flow the user cancelled is still followed while its dialog animates out, and its cancel may
  // already have been answered: a late poll must not show the dialog again.
  if (v.closed_verification_flows.contains(flow_id)) return false;
  if (v.verification_view && is_terminal(*v.verification_view)) return false;
  // Example: the request was accepted on the user's phone. No cancelled stage is shown here, as
  // the verification goes on there.
  if (progress.phase == port::VerificationProgress::Phase::Cancelled && progress.answered_elsewhere) {
    // Another device of the user answered the request: this one steps out and closes its dialog.
    v.closed_verification_flows.insert(flow_id);
    dismiss_popup_layer(u, layer_id);
    return false;
  }
  VerificationView next = view_of(progress);
  // A successful read disproves only an earlier check failure, so other messages, such as that of
  // a failed action, stay.
  if (v.verification_message.starts_with(check_failure_prefix)) v.verification_message.clear();
  if (!progress.cancel_reason.empty()) v.verification_message = "The other side cancelled: " + progress.cancel_reason;
  if (is_terminal(next)) v.closed_verification_flows.insert(flow_id);
  // Must be read before next is moved from in the following statement.
  const bool verified = std::holds_alternative<stage::Verified>(next);
  // An unchanged stage skips show, which would also call off a close already under way.
  if (v.verification_view != next) show(s, std::move(next));
  return verified;
}

// A failed read leaves the stage alone, so polling goes on and the next good read clears the
// message.
void apply_verification_check_error(RootUpdate& u, const SessionHandle& session, const std::string& user_id,
                                    const std::string& flow_id, const Error& error) {
  RootState& s = u.state;
  if (s.session != session || !follows(s, user_id, flow_id)) return;
  // The prefix is how apply_verification_progress recognises this message later.
  const std::string text = std::string(check_failure_prefix) + " " + error.full_text();
  if (s.verification.verification_message != text) s.verification.verification_message = text;
}

void apply_verified_device_state(RootUpdate& u, const SessionHandle& session, const std::string& user_id,
                                 const std::string& flow_id, port::SecurityOverview overview) {
  RootState& s = u.state;
  if (s.session != session || !follows(s, user_id, flow_id)) return;
  // The two parts are independent: one that is missing keeps its old value while the other is
  // replaced.
  if (overview.devices) s.settings_window.own_devices = std::move(*overview.devices);
  if (overview.status) s.encryption_status = std::move(*overview.status);
}

namespace {
// The layer stack closes the verification dialog with this step when the layer is dismissed.
[[maybe_unused]] const bool closer_registered =
    register_layer_closer(LayerCloser::Verification, [](RootUpdate& u) { close_verification_dialog(u.state); });
}  // namespace

}  // namespace tovren::ui::verification
