// The session's sync loop: one long-polling sync after another on the session runtime, a status
// report to the UI only when the status changes, the next long poll at once after an answer that
// carried anything, a pause of 1 second after an empty answer and 4, 8, 16, then 30 seconds after
// consecutive failures, each pause cut short by a wake on the control channel. It ends
// when the homeserver rejects the access token (after reporting SessionRejected), when the UI drops
// either channel end, or when its task is aborted.
#pragma once

#include <chrono>
#include <cstdint>
#include <qcoro/qcorotask.h>

#include "base/error.h"
#include "mx/base/cancel.h"
#include "matrix/session/channel.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "matrix/session/sync_control.h"

namespace tovren::matrix {

inline constexpr const char* sync_timed_out_text = "timed out during the initial Matrix sync";

// The loop's durations. `pause_unit` is one second; tests shorten the units, never the schedule.
struct SyncLoopTimings {
  std::chrono::milliseconds pause_unit{1000};
  std::chrono::milliseconds attempt_limit{45000};
  std::chrono::milliseconds long_poll{30000};
};
SyncLoopTimings& sync_loop_timings();

// The pause before the next attempt, in pause units: 1 after a success, else 2 << min(failures, 4)
// capped at 30 (4, 8, 16, 30, 30, ...).
std::uint32_t sync_pause_units(std::uint32_t failures);

// After each answer the rooms' gaps are filled (Client::fill_timeline_gap) beside the loop, which
// never waits for them, one filling at a time. A room whose gap
// failed gap_failures_before_waiting times in a row is passed over until gap_retry_delay of its
// failures has passed since the last, so that history the homeserver cannot give is not asked for
// after every sync; a success ends the waiting.
inline constexpr int gap_failures_before_waiting = 2;
// Nothing before gap_failures_before_waiting failures, then 5 s, doubling, at most 5 minutes.
std::chrono::milliseconds gap_retry_delay(int failures);

// Whether a failed sync means the homeserver no longer accepts the session: a missing token, or a
// rejected one the library could not refresh (`state` is the client's session state after it).
bool is_session_rejection(const mx::Error& error, mx::SessionState state);

QCoro::Task<void> sync_loop(ClientPtr client, Sender<SyncStatus> status, Receiver<SyncWake> retry, mx::CancelToken cancel);

// Starts the session's sync loop (replacing an earlier one) and returns the UI's channel ends.
SyncChannels start_sync(SessionHandle& session);

}  // namespace tovren::matrix
