// What the user widget's controls do: the call's audio switches, leaving the call and the device
// menus. The call itself belongs to the call controller, reached through effects.
#pragma once

#include "call/call_controller.h"
#include "ui/app/root_update.h"
#include "ui/app/state/user_widget_state.h"

namespace tovren::ui::user_widget {

// Leaves the current call (none: nothing), naming its room in the status line.
void leave_call(RootUpdate& u, const CallSnapshot& call);
void toggle_camera(RootUpdate& u);
void toggle_screen_share(RootUpdate& u);
// The share picker: closing it, its stream settings, a frame rate or resolution (saved; refused
// while a media change is applied), and "Choose screen or window".
void close_share_picker(RootUpdate& u);
void toggle_share_settings(RootUpdate& u);
void set_share_frame_rate(RootUpdate& u, ShareFrameRate rate);
void set_share_resolution(RootUpdate& u, ShareResolution resolution);
void continue_screen_share(RootUpdate& u);
// Mute is kept while deafened.
void toggle_mute(RootUpdate& u);
void toggle_deafen(RootUpdate& u);
// The two device menus are exclusive; opening one refreshes the device list unless a refresh runs.
// The quick audio menu's "Voice Settings": the settings window on its Voice & Video page.
void open_voice_settings(RootUpdate& u);
// The quick microphone menu's switch: push-to-talk on, else voice activity; saved.
void set_quick_push_to_talk(RootUpdate& u, bool on);
void toggle_device_menu(RootUpdate& u, DeviceMenu menu);

}  // namespace tovren::ui::user_widget
