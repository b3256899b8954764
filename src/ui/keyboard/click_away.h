// A press anywhere in the window outside its transient popups closes them: the sidebar's room menu
// and scope menu, the channel notification popup and the user widget's audio menu. A press inside
// one of them, or on the control that opens it, leaves them open; either way the press goes on to
// what is under it.
#pragma once

#include "ui/app/root_access.h"
#include "ui/app/root_update.h"

namespace tovren::ui {

// Whether any of the popups a press elsewhere closes is open.
bool click_away_popup_open(const RootState& state);
// Closes them; whether any was open.
bool close_popups_for_click_elsewhere(RootUpdate& u);

// Follows the presses in the root's window from now on. The items that keep the popups open carry
// the QML property `keepsPopupsOpen`.
void watch_clicks_elsewhere(RootAccess& root);

}  // namespace tovren::ui
