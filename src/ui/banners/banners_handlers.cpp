#include "ui/banners/banners_handlers.h"

namespace tovren::ui {

void retry_connection(RootUpdate& update) { update.state.loops.sync.wake(); }

}  // namespace tovren::ui
