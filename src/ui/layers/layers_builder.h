// The window frame's snapshot from the root state and the call.
#pragma once

#include "call/call_controller.h"
#include "ui/layers/layers_snapshot.h"

namespace tovren::ui {

// `screen` is the one the sign-in family decides the window shows.
LayersSnapshot build_layers_snapshot(const RootState& root, const CallSnapshot& call, Screens::Kind screen);

// The layer states with those the root derives (the settings page, a ringing call).
LayerStates current_layer_states(const RootState& root, const CallSnapshot& call);

}  // namespace tovren::ui
