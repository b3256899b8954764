/*
 * Carries the verification dialog's snapshot to QML and turns its button presses into root
 * updates. set_snapshot stores what the getters read, and runAction and pressFooter consult that
 * same snapshot before they hand a handler to run.
 */
#include "ui/dialogs/verification/verification_view.h"

#include "ui/dialogs/verification/verification_handlers.h"

namespace tovren::ui {

void VerificationDialogView::set_snapshot(VerificationSnapshot next, RenderCause cause) {
  apply_snapshot(snapshot_, std::move(next), cause, [](const VerificationSnapshot&) {});
}

QVariantList VerificationDialogView::emojis() const {
  QVariantList out;
  for (const SasEmoji& e : snapshot_.emojis)
    out.push_back(QVariant::fromValue(SasEmojiItem{QString::fromStdString(e.symbol), QString::fromStdString(e.description)}));
  return out;
}

void VerificationDialogView::runAction(const QString& action) {
  // An unknown name also leaves offered false and is dropped; "confirm" and "mismatch" share one
  // test because the emoji grid shows both.
  const std::string name = action.toStdString();
  // Only what the dialog offers now: a key press can reach a button that was just hidden.
  const bool offered = name == "accept" ? snapshot_.accept_shown : (name == "confirm" || name == "mismatch") && snapshot_.compare_shown;
  if (!offered) return;
  run([name](RootUpdate& u) { verification::run_verification_action(u, name); });
}

void VerificationDialogView::pressFooter() {
  if (footer_cancels()) run(verification::cancel_verification);
  else run(verification::dismiss_verification_dialog);
}

}  // namespace tovren::ui
