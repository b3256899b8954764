// The root's record of the main window's close sequence (window_close.h).
#pragma once

namespace tovren::ui {

struct WindowCloseState {
  bool close_in_progress = false;  // a deferred close is waiting for its work
  bool finished = false;           // the work is done: the next close request closes the window
  bool quitting = false;           // the quit action is leaving the call before the application ends
};

}  // namespace tovren::ui
