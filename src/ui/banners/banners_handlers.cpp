#include "ui/banners/banners_handlers.h"

#include "ui/sign_in/sign_in_handlers.h"

namespace tovren::ui {

void retry_connection(RootUpdate& update) { update.state.loops.sync.wake(); }

void sign_in_again(RootUpdate& update) { sign_in::sign_in_again(update); }

void open_saved_accounts(RootUpdate& update) { sign_in::start_account_transition(update, true, false); }

void forget_account(RootUpdate& update) { sign_in::start_account_transition(update, true, true); }

void dismiss_notice(RootUpdate& update) {
  // The call failure's notice stands over the pending one; its failure stays reported.
  if (update.state.banners.call_failure_notice) {
    update.state.banners.call_failure_notice.reset();
    return;
  }
  update.state.pending_notice.reset();
}

}  // namespace tovren::ui
