// Tab and F6: the focus moves between the controls of the topmost layer (or of the window when no
// layer is open) and between the window's large regions.
#pragma once

namespace tovren::ui {

class Tovren;

// Tab (forward) and Shift+Tab. Returns whether it moved the focus: never while a kit dialog or
// drawer holds the keyboard, so that the key reaches it.
bool cycle_control(Tovren& root, bool backwards);

// F6 and Shift+F6: the window start, the channel sidebar and the composer, or, while the message
// search panel is open beside or in place of the conversation, the sidebar, the panel's query field
// and the composer when the conversation shows. Nothing happens while a kit dialog or any overlay
// layer is open.
void cycle_region(Tovren& root, bool backwards);

}  // namespace tovren::ui
