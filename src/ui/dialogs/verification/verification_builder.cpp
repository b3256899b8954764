/*
 * Derives what the verification dialog shows from the root state, without changing that state. The
 * stage held in verification_view picks the text, tone, footer label and controls, while the
 * message and the cancelling flag are carried over beside it.
 */
#include "ui/dialogs/verification/verification_snapshot.h"

#include "ui/layers/layer_dismissal.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

namespace stage = verification_stage;

VerificationSnapshot build_verification_snapshot(const RootState& root) {
  VerificationSnapshot s;
  const VerificationState& v = root.verification;
  // No stage means no dialog: the snapshot goes back with its defaults.
  if (!v.verification_view) return s;
  s.open = true;
  // Closing does not blank the content: the stage is still set, so the text stays while the dialog
  // goes away.
  s.closing = is_layer_closing(root, "verification-layer");
  s.message = v.verification_message;
  // Turns the actions off while a cancel waits for its answer.
  s.actions_enabled = !v.cancelling;
  s.footer_label = "Cancel";
  // A flow with another person verifies that person, not a device of this account: its texts name them.
  const std::optional<std::string> person =
      v.verification_user_id && *v.verification_user_id != root.own_user_id ? v.verification_user_id : std::nullopt;
  std::visit(
      [&](const auto& view) {
        using T = std::decay_t<decltype(view)>;
        if constexpr (std::is_same_v<T, stage::Requested>) {
          // Direction is tested before the person, so an outgoing request speaks of the other
          // device even when a person is known.
          s.stage_text = view.outgoing ? "Waiting for the other device to accept the verification request..."
                         : person      ? "Accept this request to begin verification with " + *person + "."
                                       : "Accept this request to begin verification with your other device.";
          s.accept_shown = !view.outgoing;
        } else if constexpr (std::is_same_v<T, stage::Accepted>) {
          s.stage_text = "Request accepted. Waiting for the other device to start emoji comparison...";
        } else if constexpr (std::is_same_v<T, stage::Starting>) {
          s.stage_text = "Starting emoji comparison...";
        } else if constexpr (std::is_same_v<T, stage::Emojis>) {
          s.stage_text = "Confirm these emoji appear in the same order on both devices.";
          s.compare_shown = true;
          s.emojis = view.emojis;
        } else if constexpr (std::is_same_v<T, stage::Verified>) {
          s.stage_text = person ? *person + " is verified." : "This device is verified.";
          s.tone = VerificationSnapshot::Tone::Success;
          s.footer_label = "Okay";
        } else {
          // Takes every stage not named above, so a newly added stage would read as cancelled
          // until it gets its own branch.
          s.stage_text = person ? "Verification was cancelled."
                                : "Verification was cancelled. Start a new request if you still want to verify this device.";
          s.tone = VerificationSnapshot::Tone::Failure;
          s.footer_label = "Close";
        }
      },
      *v.verification_view);
  return s;
}

}  // namespace tovren::ui
