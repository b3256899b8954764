// The call side of a signed-in session, once a second while the window holds it: call
// notifications become the incoming call, the ring cue repeats while it rings, and the ring ends
// when it is over or its room's call emptied, a call that ended because it could not go on says why
// on the status line; then the call regions render.
#pragma once

#include <QPointer>
#include <qcoro/qcorotask.h>

#include "ui/app/root_state.h"

namespace tovren::ui {

class Tovren;

QCoro::Task<void> run_call_maintenance_loop(QPointer<Tovren> root, SessionHandle session);

}  // namespace tovren::ui
