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
  const std::string name = action.toStdString();
  if (name != "accept" && name != "confirm" && name != "mismatch") return;
  run([name](RootUpdate& u) { verification::run_verification_action(u, name); });
}

void VerificationDialogView::pressFooter() {
  if (footer_cancels()) run(verification::cancel_verification);
  else run(verification::dismiss_verification_dialog);
}

}  // namespace tovren::ui
