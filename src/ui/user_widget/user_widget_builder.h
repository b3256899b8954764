// The user widget's snapshot from the root state and the call.
#pragma once

#include "call/call_controller.h"
#include "ui/root/root_state.h"
#include "ui/user_widget/user_widget_snapshot.h"

namespace tovren::ui {

UserWidgetSnapshot build_user_widget_snapshot(const RootState& root, const CallSnapshot& call);

}  // namespace tovren::ui
