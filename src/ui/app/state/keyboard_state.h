// The keyboard's slice of the root state: the open layers seen by the last render, each with the
// focus it took over, the focus of the last quiet render, and whether the window is active.
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <string>
#include <vector>

namespace tovren::ui {

// A counted handle of a focused item; it reads as empty once the item is gone.
using FocusHandle = QPointer<QQuickItem>;

struct LayerFocusEntry {
  std::string layer_id;
  FocusHandle saved_focus;  // what had focus when this layer opened
};

struct KeyboardState {
  std::vector<LayerFocusEntry> layer_focus_stack;  // oldest first
  // What held focus at the last render that saw no layer change, or after the last focus move by
  // Tab or F6: the focus given back when a layer closes.
  FocusHandle last_focus;
  bool window_active = false;
};

}  // namespace tovren::ui
