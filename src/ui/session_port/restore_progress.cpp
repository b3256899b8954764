/*
 * Builds the one shared progress object on its first use.
 */
#include "ui/session_port/restore_progress.h"

namespace tovren::ui::port {

RestoreProgress* RestoreProgress::instance() {
  static RestoreProgress progress;
  return &progress;
}

}  // namespace tovren::ui::port
