// The store side of queued corrections: queuing one, taking the ready ones for their send tasks and
// recording each outcome. Each correction keeps one attempt (text and transaction id) from its first
// send until that succeeds, so a retry, also after a restart, repeats the same request. All three run
// under the store's state lock and do no input or output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "drafts/draft_store.h"
#include "records/records.h"

namespace tovren {

// A correction handed to its send task, copied under the state lock.
struct ReadyEdit {
  std::string room_id;  // the key of `edits`
  std::string original_transaction_id;
  std::string event_id;
  std::string body;            // the attempt's text
  std::string transaction_id;  // the attempt's transaction id

  bool operator==(const ReadyEdit&) const = default;
};

// Queues the corrected body of the message sent under `original_transaction_id`, or updates the
// correction already queued for it (its error cleared, a known event id never cleared). The event id
// is the given one, else the accepted send of that transaction, else none until it is accepted.
void queue_edit(DraftStore& store, const std::string& original_transaction_id, const std::string& body,
                const std::optional<std::string>& event_id, const std::string& key, const ChatMessage& message);

// Every correction with an event id, no error and no send task, whose original is not being sent right
// now: each gets an attempt when it has none and is marked in flight.
std::vector<ReadyEdit> take_ready_queued_edits(DraftStore& store);

// The outcome of one correction's send. A failure keeps the attempt and stores "Original message sent,
// but the correction failed: " and the error's full text; a success drops the attempt and the
// correction, unless its text changed meanwhile (then it waits for the next flush, to go with a new
// attempt). A correction removed meanwhile is left alone.
void record_edit_outcome(DraftStore& store, const std::string& key, const std::string& original_transaction_id,
                         const std::optional<Error>& failure, const std::string& body_sent);

}  // namespace tovren
