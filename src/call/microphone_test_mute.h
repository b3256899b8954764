// The settings' echo test and the call: while the test plays the microphone back, the call sends
// nothing of it.
#pragma once

#include "call/call_controller.h"

namespace tovren {

// Stores whether a microphone test mutes the call's transmission; the local audio state reaches
// the adapter only when the flag changed.
void set_microphone_test_active(CallController& controller, bool active);

}  // namespace tovren
