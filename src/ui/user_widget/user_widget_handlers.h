// What the user widget's controls do: the call's audio switches, leaving the call and the device
// menus. The call itself belongs to the call controller, reached through effects.
#pragma once

#include "call/call_controller.h"
#include "ui/app/root_update.h"
#include "ui/user_widget/user_widget_state.h"

namespace tovren::ui::user_widget {

// Leaves the current call (none: nothing), naming its room in the status line.
void leave_call(RootUpdate& u, const CallSnapshot& call);
void toggle_camera(RootUpdate& u);
void toggle_screen_share(RootUpdate& u);
// Mute is kept while deafened.
void toggle_mute(RootUpdate& u);
void toggle_deafen(RootUpdate& u);
// The two device menus are exclusive; opening one refreshes the device list unless a refresh runs.
void toggle_device_menu(RootUpdate& u, DeviceMenu menu);

}  // namespace tovren::ui::user_widget
