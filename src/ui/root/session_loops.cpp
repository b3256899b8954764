#include "ui/root/session_loops.h"

namespace tovren::ui {

void start_session_loops(RootUpdate&) {}
void stop_session_loops(RootState&) {}

}  // namespace tovren::ui
