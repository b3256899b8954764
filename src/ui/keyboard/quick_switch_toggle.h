// The quick switcher's shortcut: it opens the switcher with an empty query and the entries listed
// by their latest activity, or closes it when it is open; it does neither while a layer that holds
// the window is shown (the share-source picker, the user profile popup, a ringing call) and does
// not open over a dialog, a verification, the space dialogs or the room settings, or without a
// session. An open message search panel closes first in every case.
#pragma once

namespace tovren::ui {

class RootUpdate;

// What the window knows and the root state does not.
struct QuickSwitchWindow {
  bool kit_dialog_open = false;  // a dialog or sheet of the component kit
  bool incoming_call = false;    // the call snapshot's ringing call
};

enum class QuickSwitchToggle { Refused, Opened, Closed };

QuickSwitchToggle toggle_quick_switch(RootUpdate& u, const QuickSwitchWindow& window);

}  // namespace tovren::ui
