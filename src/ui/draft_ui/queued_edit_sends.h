// Sending the corrections queued in the drafts store once their message has an event id. Each one
// goes with the attempt (text and transaction id) saved before the request leaves, so a retry, also
// after a restart, repeats the same request.
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "drafts/queued_edits.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

class RootUpdate;

namespace draft_ui {

// A correction's send as it ended.
struct QueuedEditOutcome {
  std::shared_ptr<DraftStore> store;
  ReadyEdit edit;
  std::optional<Error> failure;
};

// Starts one send for every correction that is ready. Nothing without a store or a session.
void flush_queued_edits(RootUpdate& u);

// Save (the attempt reaches the file first), send, and the outcome.
QCoro::Task<Outcome<QueuedEditOutcome>> send_queued_edit(SessionHandle session, std::shared_ptr<DraftStore> store, ReadyEdit edit);

// Records the outcome in the send's store; while the root still holds that store the rows follow and
// the next ready corrections go.
void apply_queued_edit_outcome(RootUpdate& u, QueuedEditOutcome outcome);

}  // namespace draft_ui
}  // namespace tovren::ui
