// The account's encryption status, loaded once when a session becomes active. A failed load
// changes nothing and shows nothing; a status for a session the root no longer holds is dropped
// by the update step.
#pragma once

#include "ui/app/root_update.h"
#include "ui/session_port/loops.h"

namespace tovren::ui {

void start_loading_encryption_status(RootUpdate& update);
void apply_loaded_encryption_status(RootUpdate& update, Result<EncryptionStatus> status);

}  // namespace tovren::ui
