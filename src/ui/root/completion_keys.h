// The window keys the composer's completions take before anything else: Tab in the composer field
// inserts the highlighted member of an open "@name" popup, else the highlighted emoji of an open
// ":name" popup, before it could move the focus on.
#pragma once

namespace tovren::ui {

class Tovren;

// True when Tab was used by a completion of the room's composer or of the thread pane's.
bool complete_with_tab(Tovren& root);

}  // namespace tovren::ui
