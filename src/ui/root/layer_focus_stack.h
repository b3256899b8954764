// Focus follows the overlay layers: a layer that opens takes the focus, and when it closes the
// focus goes back to where it was, also with layers stacked and closed out of order.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/app/state/keyboard_state.h"

class QQuickWindow;

namespace tovren::ui {

class Tovren;

// Brings the stack up to date with the topmost open layer; returns the focus to give back, if any.
FocusHandle update_layer_focus_stack(std::vector<LayerFocusEntry>& stack, std::optional<std::string_view> top,
                                     FocusHandle remember);

// Whether a kit popup that holds the keyboard (a dialog, a drawer, a modal popup) is open in the
// window; the kit then manages focus, Tab and Escape itself.
bool kit_modal_surface_open(const QQuickWindow* window);

// The render's focus step: compares the stack with the topmost layer and, when a layer opened or
// closed, moves the focus after the next frame (dropped if the top changed meanwhile).
void track_layer_focus(Tovren& root);

// Runs `step` once the frame that draws the current change is out, when new items have their
// places; in a window that draws no frame (not exposed), at the next turn of the loop. Dropped
// with the root.
void after_next_frame(Tovren& root, QQuickWindow* window, std::function<void(Tovren&)> step);

}  // namespace tovren::ui
