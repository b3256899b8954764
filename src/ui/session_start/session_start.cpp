/*
 * Resets the loop state, starts the loads and requests the loops; stopping clears the sync state
 * and the connection status.
 */
#include "ui/session_start/session_start.h"

#include "ui/composer/composer_status_handlers.h"
#include "ui/session_port/loops.h"
#include "ui/session_start/session_encryption.h"
#include "ui/session_start/startup_load.h"

namespace tovren::ui {

void start_session_loops(RootUpdate& update) {
  RootState& state = update.state;
  SessionHandle session = state.session;
  if (!session) return;
  // Activation: the first sync is under way, and nothing counts as healthy before it reports.
  state.loops = SessionLoopsState{};
  state.loops.connection_status = ConnectionStatus{ConnectionStatus::Kind::Syncing, {}};
  // Must follow the reset: this raises the start-up generation inside state.loops, and resetting
  // afterwards would make its answer look stale.
  start_loading_cached_rooms(update);
  start_loading_encryption_status(update);
  composer::start_loading_drafts(update);
  update.request(effect::StartSessionLoops{session});
}

void stop_session_loops(RootState& state) {
  stop_sync_loop(state.session);
  state.loops.sync = SyncLoopEnds{};
  state.loops.connection_status.reset();
}

}  // namespace tovren::ui
