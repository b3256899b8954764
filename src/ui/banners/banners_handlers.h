// The connection banner's buttons.
#pragma once

#include "ui/app/root_update.h"

namespace tovren::ui {

// "Retry connection": ends the sync loop's pause at once; the retry shows through the next status.
void retry_connection(RootUpdate& update);
// "Sign in again": signs the rejected session out here, back to the sign-in screen, where its
// account's password form signs the same device in again.
void sign_in_again(RootUpdate& update);
// "Cancel / Accounts": leaves the session saved and opens the saved accounts.
void open_saved_accounts(RootUpdate& update);
// "Forget account": leaves the session, forgets it on this computer and opens the saved accounts.
void forget_account(RootUpdate& update);
// The error notice's close button: the notice shown has been seen.
void dismiss_notice(RootUpdate& update);

}  // namespace tovren::ui
