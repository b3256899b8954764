// The connection banner's buttons.
#pragma once

#include "ui/root/root_update.h"

namespace tovren::ui {

// "Retry connection": ends the sync loop's pause at once; the retry shows through the next status.
void retry_connection(RootUpdate& update);

}  // namespace tovren::ui
