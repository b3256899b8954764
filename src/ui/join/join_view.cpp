/*
 * Derives the dialog's snapshot from the root state and passes its two actions to the join
 * handlers, which decide whether anything happens.
 */
#include "ui/join/join_view.h"

#include "ui/join/join_handlers.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"
#include "ui/app/status_notice.h"

namespace tovren::ui {

JoinDialogSnapshot build_join_dialog_snapshot(const RootState& root) {
  JoinDialogSnapshot s;
  s.open = join::join_dialog_open(root);
  // A closed dialog keeps the default values, so a leftover error or a running join does not make
  // two closed snapshots differ.
  if (!s.open) return s;
  s.closing = is_layer_closing(root, "space-dialog-overlay");
  s.busy = root.join_dialog.busy;
  s.error = plain_error_text(root.join_dialog.error.value_or(""));
  s.submit_label = s.busy ? "Working..." : "Join";
  return s;
}

bool JoinDialogView::set_snapshot(JoinDialogSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const JoinDialogSnapshot&) {});
}

TextInputState* JoinDialogView::address_input() const { return address_input_; }

void JoinDialogView::submit() {
  run([](RootUpdate& u) { join::submit_join(u); });
}
void JoinDialogView::dismiss() {
  run([](RootUpdate& u) { join::dismiss_join_dialog(u); });
}

}  // namespace tovren::ui
