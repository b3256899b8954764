// The open room's news read by name: the events a sync's notices name, and the shown messages they
// change (an edit's, a reaction's, a redaction's or a thread reply's target), converted as the newest
// page would convert them, so the window takes in what changed instead of reading the page again.
// Whatever this read cannot settle exactly (an event outside the newest stretch, state, an event
// still encrypted, a message that would land between shown ones) it leaves to the page read.
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/conversion.h"
#include "records/records.h"


namespace tovren::matrix {

struct LiveEvents {
  // The read could not tell what changed exactly: the caller reads the newest page instead, and
  // nothing else here holds.
  bool unsure = false;
  // Messages after the last shown one, in the store's order (thread replies left out: they count
  // for their root), with the reactions the same events brought.
  std::vector<ChatMessage> added;
  // Fresh rows of shown messages, without reactions (the shown row's stay, those below apply).
  std::vector<ChatMessage> replaced;
  // The thread replies the newest stretch holds of the roots among `added` and `replaced`, in the
  // store's order: a root's summary counts them as the page's does.
  std::vector<ChatMessage> thread_replies;
  std::vector<ReactionRecord> reactions;  // new reactions to shown messages, oldest first
  std::vector<ReactionRecord> unmatched_reactions;  // reactions to messages outside the newest stretch
  // Redacted reactions: the reaction event and the shown message it was attached to.
  std::vector<std::pair<std::string, std::string>> removed_reactions;
};

// Reads the events `event_ids` name (the notices' own events) against `shown`, the room's live
// timeline as the window shows it. Blocking store reads: run on the client's thread.
LiveEvents read_live_events(const std::shared_ptr<mx::store::Stores>& stores, const std::string& room_id,
                            const std::vector<std::string>& event_ids, const std::vector<ChatMessage>& shown,
                            SenderStandings standings = {});

// read_live_events under the room's timeline lock, on the session runtime, within 30 seconds
// ("timed out waiting for the Matrix timeline task").
QCoro::Task<Result<LiveEvents>> load_live_events(SessionPtr session, std::string room_id, std::vector<std::string> event_ids,
                                                 std::shared_ptr<const std::vector<ChatMessage>> shown);

}  // namespace tovren::matrix
