// The quick switcher's shortcut: it opens the switcher with an empty query and the rooms listed by
// their latest activity, or closes it when it is open; it does neither while a layer that holds
// the window is shown (the share-source picker, the user profile popup, a ringing call) and does
// not open over a dialog, a verification, the space dialogs or the room settings, or without a
// session. The switcher's dialog is not drawn yet, so nothing binds the shortcut to it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui {

class RootUpdate;

// What the window knows and the root state does not.
struct QuickSwitchWindow {
  bool kit_dialog_open = false;  // a dialog or sheet of the component kit
  bool incoming_call = false;    // the call snapshot's ringing call
};

enum class QuickSwitchToggle { Refused, Opened, Closed };

// At most this many rooms are listed; the total counts them all.
inline constexpr std::size_t quick_switch_list_limit = 50;

// The rooms the empty query lists: most recent activity first (unsigned), then the lower-cased name
// by bytes, then the room id; equal ones keep the list's order. `total` counts every room.
std::vector<std::string> quick_switch_opening_list(const std::vector<RoomSummary>& rooms, std::size_t& total);

QuickSwitchToggle toggle_quick_switch(RootUpdate& u, const QuickSwitchWindow& window);

}  // namespace tovren::ui
