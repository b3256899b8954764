// The refresh loop's verification step: reads the followed flow's progress on the session runtime,
// applies it, and after a verification that went through reloads the own devices and the
// encryption status.
#pragma once

#include <qcoro/qcorotask.h>

#include "ui/app/root_access.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::verification {

QCoro::Task<void> poll_verification(RootLink root, SessionHandle session);

}  // namespace tovren::ui::verification
