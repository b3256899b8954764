/*
 * Holds corrections to messages until the original has an event id, then hands them out for
 * sending. Queueing stores the newest text, taking marks a correction in flight and fixes the text
 * of its attempt, and recording the outcome ends that attempt. Each correction taken needs its
 * outcome recorded, as it is not handed out again while in flight.
 */
#include "drafts/queued_edits.h"

#include <algorithm>

#include "base/short_texts.h"

namespace tovren {

void queue_edit(DraftStore& store, const std::string& original_transaction_id, const std::string& body,
                const std::optional<std::string>& event_id, const std::string& key, const ChatMessage& message) {
  store.with_state([&](DraftArchive& state) {
    std::optional<std::string> known = event_id;
    // Covers an original accepted before its correction was queued; in the opposite order,
    // record_accepted_locked fills in the event id.
    if (!known)
      if (auto sends = state.accepted_sends.find(key); sends != state.accepted_sends.end())
        if (auto sent = sends->second.find(original_transaction_id); sent != sends->second.end()) known = sent->second;
    std::vector<QueuedEdit>& edits = state.edits[key];
    auto found = std::find_if(edits.begin(), edits.end(),
                              [&](const QueuedEdit& e) { return e.original_transaction_id == original_transaction_id; });
    if (found != edits.end()) {
      // An original has one correction here, so a newer text overwrites it. `attempt` and
      // `in_flight` stay untouched, because a send may be running with the earlier text.
      found->body = body;
      if (known) found->event_id = known;  // a known event id is never cleared
      found->error.clear();
      return;
    }
    QueuedEdit edit;
    edit.original_transaction_id = original_transaction_id;
    edit.body = body;
    edit.event_id = std::move(known);
    edit.thread_root = message.thread.root;
    edits.push_back(std::move(edit));
  });
}

std::vector<ReadyEdit> take_ready_queued_edits(DraftStore& store) {
  return store.with_state([](DraftArchive& state) {
    std::vector<ReadyEdit> ready;
    for (auto& [key, edits] : state.edits) {
      const auto outbox = state.outbox.find(key);
      // The original (or one file of it) is going out right now: its correction waits for the end.
      auto original_sending = [&](const std::string& transaction_id) {
        if (outbox == state.outbox.end()) return false;
        return std::any_of(outbox->second.begin(), outbox->second.end(), [&](const OutboxEntry& entry) {
          if (!entry.sending) return false;
          if (entry.id == transaction_id) return true;
          return std::any_of(entry.draft.attachments.begin(), entry.draft.attachments.end(),
                             [&](const PendingAttachment& a) { return a.transaction_id == transaction_id; });
        });
      };
      for (QueuedEdit& edit : edits) {
        if (original_sending(edit.original_transaction_id)) continue;
        // An error holds the correction back until it is queued again or clear_queued_edit_error
        // empties it, so a failure is not retried by itself.
        if (edit.in_flight || !edit.event_id || !edit.error.empty()) continue;
        // An attempt keeps the text it was first sent with, even when the correction changed since.
        if (!edit.attempt) edit.attempt = EditAttempt{edit.body, new_transaction_id()};
        edit.in_flight = true;
        ready.push_back(ReadyEdit{key, edit.original_transaction_id, *edit.event_id, edit.attempt->body,
                                  edit.attempt->transaction_id});
      }
    }
    return ready;
  });
}

void record_edit_outcome(DraftStore& store, const std::string& key, const std::string& original_transaction_id,
                         const std::optional<Error>& failure, const std::string& body_sent) {
  store.with_state([&](DraftArchive& state) {
    auto edits = state.edits.find(key);
    if (edits == state.edits.end()) return;
    auto found = std::find_if(edits->second.begin(), edits->second.end(),
                              [&](const QueuedEdit& e) { return e.original_transaction_id == original_transaction_id; });
    if (found == edits->second.end()) return;
    found->in_flight = false;
    if (failure) {
      // The attempt is kept, so a retry repeats the same text under the same transaction id, even
      // if the body has changed since.
      found->error = "Original message sent, but the correction failed: " + failure->full_text();
      return;
    }
    found->attempt.reset();
    // If "A" was sent and the body became "B" meanwhile, the correction stays. With its attempt
    // reset, the next take sends "B" under a new transaction id.
    if (found->body == body_sent) edits->second.erase(found);
  });
}

}  // namespace tovren
